#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Codec benchmark and its peers, in one run, on the same generated pages.
#
#   bench/codecs/run.sh [build folder]     (default build/bench; configured
#                                          with -DPDFFILTER_BENCH=ON if absent)
#
# Prints our codecs' sizes and times (codecs_bench), then the same 1-bit
# page made into a PDF by `tiffcp -c g4` + `tiff2pdf` and by `img2pdf`
# from a 1-bit PNG, and the photo page by `img2pdf` from a JPEG.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/bench}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPDFFILTER_BENCH=ON \
    -DPDFFILTER_TESTS=OFF >/dev/null
fi
# The command and the companions too, for the whole-save comparison.
ninja -C "$build" -j4 codecs_bench >/dev/null
ninja -C "$build" -j4 pdffilter_cli qffax14n qfcmp14n >/dev/null 2>&1 || true
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bin/codecs_bench" "$work"

# Milliseconds a command takes (best of three), its output discarded.
best_ms() {
  local best=""
  for _ in 1 2 3; do
    local start end ms
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}
size_of() { stat -c %s "$1"; }

echo
echo "peers on the same pages (whole tool runs, best of three):"
t_tiffcp=$(best_ms tiffcp -c g4 "$work/text.tif" "$work/g4.tif")
t_tiff2pdf=$(best_ms tiff2pdf -o "$work/g4.pdf" "$work/g4.tif")
printf '%-34s %10s bytes %8s ms\n' "tiffcp -c g4 (TIFF)" "$(size_of "$work/g4.tif")" "$t_tiffcp"
printf '%-34s %10s bytes %8s ms  (pair: %s ms)\n' "tiff2pdf of it (PDF)" \
  "$(size_of "$work/g4.pdf")" "$t_tiff2pdf" "$((t_tiffcp + t_tiff2pdf))"
t_img2pdf_png=$(best_ms img2pdf "$work/text.png" -o "$work/png.pdf")
printf '%-34s %10s bytes %8s ms\n' "img2pdf 1-bit PNG (PDF)" "$(size_of "$work/png.pdf")" "$t_img2pdf_png"
t_img2pdf_jpg=$(best_ms img2pdf "$work/photo.jpg" -o "$work/jpg.pdf")
printf '%-34s %10s bytes %8s ms\n' "img2pdf JPEG (PDF)" "$(size_of "$work/jpg.pdf")" "$t_img2pdf_jpg"

# The whole save through the filter: the same 1-bit page saved with
# `pdffilter save --compress g4` (fax companion path) and, for size, with
# --compress jbig2.
if [ -x "$build/bin/pdffilter" ] && "$build/bin/pdffilter" save --help 2>&1 | grep -q -- --compress; then
  t_ours=$(best_ms "$build/bin/pdffilter" save "$work/text.png" -o "$work/ours.pdf" --compress g4)
  printf '%-34s %10s bytes %8s ms\n' "pdffilter save --compress g4" "$(size_of "$work/ours.pdf")" "$t_ours"
  t_jbig2=$(best_ms "$build/bin/pdffilter" save "$work/text.png" -o "$work/ours-jbig2.pdf" --compress jbig2)
  printf '%-34s %10s bytes %8s ms\n' "pdffilter save --compress jbig2" "$(size_of "$work/ours-jbig2.pdf")" "$t_jbig2"
  echo "ratio to the tiffcp + tiff2pdf pair: $(awk "BEGIN{printf \"%.2f\", $t_ours/($t_tiffcp+$t_tiff2pdf)}") (target at most 1)"
  echo "ratio to img2pdf from PNG: $(awk "BEGIN{printf \"%.2f\", $t_ours/$t_img2pdf_png}") (target at most 0.1)"
else
  echo "pdffilter save --compress g4: the command is not built, or cannot write G4 pages yet"
fi
