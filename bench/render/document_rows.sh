#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# The whole-document rows of bench/compare.sh: a 120-page text PDF and a
# 92-page groff PostScript document rendered by pdffilter render, and
# 1,000 small images saved in one command, each next to its peers in paired
# runs (bench/paired.py). Prints the rows in the table format of
# compare.sh, the processor count last.
#
#   bench/render/document_rows.sh BIN TREE WORK [RUNS]
#     BIN   the tree's bin folder (pdffilter, gsapi_render)
#     TREE  x86-64 or i386, the tree's name in the table
#     WORK  a folder for the documents (made there when absent) and pages
#     RUNS  paired runs a row (default 7; the smoothed rows take 3)
#
# On x86-64 the interpreter's peer is the gs command writing the same PPM
# files, on i386 the 32-bit gsapi_render program, which writes nowhere: the
# i386 rows against it send our pages to /dev/null too. MuPDF's mutool is
# an x86-64 program (its rows are x86-64 only); PDFTOPPM names the pdftoppm
# to run and PDFTOPPM_NAME how the table names it.
# Peaks are the largest process: the rendering worker for pdffilter.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$1
tree=$2
work=$3
runs=${4:-7}
cpus=$(nproc)
jobs=6
pdftoppm=${PDFTOPPM:-pdftoppm}
pdftoppm_name=${PDFTOPPM_NAME:-pdftoppm} # with the build it is, where that is not the tree's
pdffilter=$bin/pdffilter

# --- documents ------------------------------------------------------------
if [ ! -f "$work/doc120.pdf" ]; then
  python3 - "$work/doc120.ps" <<'PY'
import sys
words = "the quick brown fox jumps over the lazy dog while a filter renders pages".split()
out = ["%!PS-Adobe-3.0", "%%Pages: 120", "%%EndComments"]
for page in range(1, 121):
    out += [f"%%Page: {page} {page}", "/Times-Roman findfont 10 scalefont setfont"]
    for row in range(64):
        text = " ".join(words[(row + page + i) % len(words)] for i in range(16))
        out.append("54 %d moveto (%s) show" % (740 - row * 11, text))
    out.append("showpage")
open(sys.argv[1], "w").write("\n".join(out + ["%%EOF"]) + "\n")
PY
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -o "$work/doc120.pdf" "$work/doc120.ps"
fi
if [ ! -f "$work/groff92.ps" ]; then
  python3 - <<'PY' | groff -ms -Tps > "$work/groff92.ps"
words = ("the quick brown fox jumps over the lazy dog while a filter renders pages "
         "of text set by groff").split()
out = [".TL", "A long document", ".AU", "bench"]
for page in range(1, 93):
    out.append(".NH\nSection %d" % page)
    for p in range(6):
        out.append(".PP")
        out.append(" ".join(words[(page * 7 + p * 3 + i) % len(words)] for i in range(60)))
    if page < 92:
        out.append(".bp")
print("\n".join(out))
PY
fi
if [ ! -f "$work/images/list" ]; then
  mkdir -p "$work/images"
  python3 - "$work/images" <<'PY'
import os, struct, sys, zlib
folder = sys.argv[1]
def png(path, seed):
    w, h = 64, 48
    rows = b"".join(b"\0" + b"".join(bytes((((x * 3 + y * 5 + seed) % 256),
                                           ((x * y + seed) % 256), ((seed * 7 + y) % 256)))
                                     for x in range(w)) for y in range(h))
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
with open(os.path.join(folder, "list"), "w") as names:
    for i in range(1000):
        path = os.path.join(folder, "i%04d.png" % i)
        png(path, i)
        names.write(path + "\n")
PY
fi

row() { # measure peer-name ours-command peer-command
  python3 "$here/../paired.py" --runs "${RUNS_NOW:-$runs}" --tree "$tree" --measure "$1" \
    --peer-name "$2" --ours "$3" --peer "$4" | sed "s/\$/|$cpus/"
}

out=$work/pages-$tree
rm -rf "$out"
mkdir -p "$out"
for i in $(seq 120); do ln -sf /dev/null "$out/null-$i.ppm"; done
gs_peer() { # resolution file output [interpreter arguments...]: the interpreter's run
  local resolution=$1 file=$2 output=$3
  shift 3
  if [ "$tree" = i386 ]; then
    echo "$bin/gsapi_render $resolution $file $*"
  else
    echo "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r$resolution $* -o $output $file"
  fi
}
if [ "$tree" = i386 ]; then
  gs_name="gsapi ppmraw (i386), to /dev/null"
  gs_pages=$out/null-%d.ppm # our pages where the peer writes none
else
  gs_name="gs ppmraw"
  gs_pages=$out/p-%d.ppm
fi
smooth="-dTextAlphaBits=4 -dGraphicsAlphaBits=4"
doc=$work/doc120.pdf
render="$pdffilter render -q"

# A viewer opening the file: its first page.
first="$render -j 1 --no-antialias $doc --page 1 -r 96"
row "first page of a 120-page text PDF, 96 dpi" "$gs_name" "$first -o ${gs_pages//%d/1}" \
  "$(gs_peer 96 "$doc" "$out/g-1.ppm" -dFirstPage=1 -dLastPage=1)"
row "first page of a 120-page text PDF, 96 dpi" "$pdftoppm_name -aa no" "$first -o $out/p-1.ppm" \
  "$pdftoppm -r 96 -f 1 -l 1 -aa no -aaVector no $doc $out/t"
if [ "$tree" = x86-64 ]; then
  row "first page of a 120-page text PDF, 96 dpi" "mutool draw -A 0" "$first -o $out/p-1.ppm" \
    "mutool draw -q -r 96 -A 0 -o $out/m-1.ppm $doc 1"
fi

# Every page, one worker, exact.
for dpi in 100 150; do
  every="$render -j 1 --no-antialias $doc -r $dpi"
  row "120-page text PDF, exact, -j 1, $dpi dpi" "$gs_name" "$every -o $gs_pages" \
    "$(gs_peer "$dpi" "$doc" "$out/g-%d.ppm")"
  row "120-page text PDF, exact, -j 1, $dpi dpi" "$pdftoppm_name -aa no" "$every -o $out/p-%d.ppm" \
    "$pdftoppm -r $dpi -aa no -aaVector no $doc $out/t"
  if [ "$tree" = x86-64 ]; then
    row "120-page text PDF, exact, -j 1, $dpi dpi" "mutool draw -A 0" "$every -o $out/p-%d.ppm" \
      "mutool draw -q -r $dpi -A 0 -o $out/m-%d.ppm $doc"
  fi
done
row "120-page text PDF, exact, -j 1, 100 dpi, pages to /dev/null" "$gs_name" \
  "$render -j 1 --no-antialias $doc -r 100 -o $out/null-%d.ppm" \
  "$(gs_peer 100 "$doc" /dev/null)"

# Smoothed, as each smooths by default (the interpreter asked as we ask it).
smoothed="$render -j 1 $doc -r 100"
RUNS_NOW=3 row "120-page text PDF, smoothed, -j 1, 100 dpi" "$gs_name $smooth" \
  "$smoothed -o $gs_pages" "$(gs_peer 100 "$doc" "$out/g-%d.ppm" $smooth)"
RUNS_NOW=3 row "120-page text PDF, smoothed, -j 1, 100 dpi" "$pdftoppm_name" \
  "$smoothed -o $out/p-%d.ppm" "$pdftoppm -r 100 $doc $out/t"
if [ "$tree" = x86-64 ]; then
  RUNS_NOW=3 row "120-page text PDF, smoothed, -j 1, 100 dpi" "mutool draw" \
    "$smoothed -o $out/p-%d.ppm" "mutool draw -q -r 100 -o $out/m-%d.ppm $doc"
fi

# Several workers.
parallel="$render -j $jobs --no-antialias $doc -r 100"
row "120-page text PDF, exact, -j $jobs, 100 dpi" "$gs_name" "$parallel -o $gs_pages" \
  "$(gs_peer 100 "$doc" "$out/g-%d.ppm")"
if [ "$tree" = x86-64 ]; then
  row "120-page text PDF, exact, -j $jobs, 100 dpi" "mutool draw -A 0" "$parallel -o $out/p-%d.ppm" \
    "mutool draw -q -r 100 -A 0 -o $out/m-%d.ppm $doc"
fi

# PostScript from groff, several workers, exact and smoothed.
groff=$work/groff92.ps
for i in $(seq 92); do ln -sf /dev/null "$out/null-$i.ppm"; done
# One worker runs the program from its start; several interpret the prolog,
# the setup and their own pages only.
row "92-page groff PostScript, exact, -j 1, 100 dpi" "$gs_name" \
  "$render -j 1 --no-antialias $groff -r 100 -o $gs_pages" \
  "$(gs_peer 100 "$groff" "$out/g-%d.ppm")"
row "92-page groff PostScript, exact, -j $jobs, 100 dpi" "$gs_name" \
  "$render -j $jobs --no-antialias $groff -r 100 -o $gs_pages" \
  "$(gs_peer 100 "$groff" "$out/g-%d.ppm")"
RUNS_NOW=3 row "92-page groff PostScript, smoothed, -j $jobs, 100 dpi" "$gs_name $smooth" \
  "$render -j $jobs $groff -r 100 -o $gs_pages" \
  "$(gs_peer 100 "$groff" "$out/g-%d.ppm" $smooth)"

# Saving: 1,000 small images in one command, and the size of the file
# against qpdf's rewrite of it (ratio of bytes in place of milliseconds).
images=$work/images/list
row "save of 1,000 small images in one command" "img2pdf" \
  "xargs -a $images $pdffilter save -q -o $out/saved.pdf" \
  "xargs -a $images img2pdf -o $out/img2pdf.pdf"
rm -f "$out/saved.pdf"
xargs -a "$images" "$pdffilter" save -q -o "$out/saved.pdf"
qpdf "$out/saved.pdf" "$out/rewritten.pdf"
ours_size=$(stat -c %s "$out/saved.pdf")
qpdf_size=$(stat -c %s "$out/rewritten.pdf")
python3 -c "import sys; a, b = int(sys.argv[1]), int(sys.argv[2]); print('file of 1,000 saved images (KB, ratio of sizes)|qpdf rewrite of it|%.0f|%.0f|%.2f|-|-|-|-|%s|%s' % (a / 1000, b / 1000, a / b, sys.argv[3], sys.argv[4]))" \
  "$ours_size" "$qpdf_size" "$tree" "$cpus"
