#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# pdffilter save against img2pdf on scanned 1-bit pages: 20 text pages
# rendered at 300 dpi as G4 TIFF files (their resolution set, as a scanner
# sets it), saved with default options by both. Prints the page sizes each
# gives (they must agree) and the file sizes (ours at most 1.1x img2pdf's),
# for US Letter pages (whole points at 300 dpi) and A4 pages (fractional
# points, which the filter's media box rounds up to whole points).
# Usage: bench/save/run.sh [PAGES]   (default 20)
set -euo pipefail
cd "$(dirname "$0")/../.."
pages=${1:-20}
bash scripts/build.sh release >/dev/null
pdffilter=$PWD/build/release/bin/pdffilter
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Text pages: numbered lines of prose, as many as the pages need.
python3 - "$pages" > "$work/text.txt" <<'PY'
import sys
words = ("the quick brown fox jumps over a lazy dog while scanners and printers "
         "exchange pages of ordinary office text set in a plain typeface").split()
for line in range(int(sys.argv[1]) * 66):
    print(f"{line + 1:5d}  " + " ".join(words[(line + i) % len(words)] for i in range(11)))
PY

for paper in letter a4; do
  dir="$work/$paper"
  mkdir -p "$dir"
  enscript -q -B -M "$([ $paper = a4 ] && echo A4 || echo Letter)" -f Courier10 \
    -p "$dir/text.ps" "$work/text.txt"
  gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=tiffg4 -r300 -sPAPERSIZE=$paper \
    -dFirstPage=1 -dLastPage="$pages" -o "$dir/page-%02d.tif" "$dir/text.ps"
  start=$(date +%s.%N)
  "$pdffilter" save -q "$dir"/page-*.tif -o "$dir/pdffilter.pdf"
  ours=$(echo "$(date +%s.%N) - $start" | bc)
  start=$(date +%s.%N)
  img2pdf "$dir"/page-*.tif -o "$dir/img2pdf.pdf"
  theirs=$(echo "$(date +%s.%N) - $start" | bc)
  qpdf --check "$dir/pdffilter.pdf" >/dev/null
  sizes() { pdfinfo -f 1 -l 999 "$1" 2>/dev/null | sed -n 's/^Page *[0-9]* size: *\([0-9.]* x [0-9.]*\) pts.*/\1/p' | sort | uniq -c; }
  ours_bytes=$(stat -c %s "$dir/pdffilter.pdf")
  theirs_bytes=$(stat -c %s "$dir/img2pdf.pdf")
  printf '\n%s, %s pages of %s:\n' "$paper" "$(ls "$dir"/page-*.tif | wc -l)" \
    "$(tiffinfo "$dir/page-01.tif" 2>/dev/null | sed -n 's/.*Image Width: \([0-9]*\) Image Length: \([0-9]*\).*/\1 x \2 pixels/p')"
  printf '  page sizes (count, points)  pdffilter: %s\n' "$(sizes "$dir/pdffilter.pdf" | tr -s ' ' | tr '\n' ';')"
  printf '                              img2pdf:   %s\n' "$(sizes "$dir/img2pdf.pdf" | tr -s ' ' | tr '\n' ';')"
  printf '  file size  pdffilter %d bytes, img2pdf %d bytes, ratio %s\n' "$ours_bytes" \
    "$theirs_bytes" "$(echo "scale=3; $ours_bytes / $theirs_bytes" | bc)"
  printf '  wall time  pdffilter %.2f s, img2pdf %.2f s\n' "$ours" "$theirs"
done
