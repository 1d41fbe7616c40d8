#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# The main job on a built-in example: builds the filter, makes sample files
# of its own, and shows what the filter does with them:
#   - tells PDF, PostScript, EPS and DOS EPS files apart and measures them;
#   - saves a few pages with several compressions into one PDF, and the same
#     pages encrypted into a second one;
#   - inserts, replaces and deletes pages by incremental update;
#   - renders pages back through Ghostscript.
# The files stay in out/example for a look.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh release >/dev/null
bin=build/release/bin
pdffilter="$bin/pdffilter"
out=out/example
rm -rf "$out" && mkdir -p "$out"
step() { printf '\n== %s\n' "$*"; }

# Sample inputs of our own: a PostScript letter, an EPS figure and the same
# figure behind a DOS EPS binary header, and a PDF made from the letter.
cat > "$out/letter.ps" <<'PS'
%!PS-Adobe-3.0
%%Title: Example letter
%%Pages: 2
%%BoundingBox: 0 0 612 792
%%EndComments
%%Page: 1 1
/Helvetica findfont 36 scalefont setfont
72 700 moveto (First page of the example) show
0.2 0.4 0.8 setrgbcolor 72 300 468 300 rectfill
showpage
%%Page: 2 2
/Helvetica findfont 36 scalefont setfont
72 700 moveto (Second page) show
0.8 0.3 0.1 setrgbcolor 306 400 200 0 360 arc fill
showpage
%%EOF
PS
cat > "$out/figure.eps" <<'PS'
%!PS-Adobe-3.0 EPSF-3.0
%%BoundingBox: 0 0 200 100
%%EndComments
0 0 1 setrgbcolor 10 10 180 80 rectfill
%%EOF
PS
python3 - "$out/figure.eps" "$out/figure-dos.eps" <<'PY'
import struct, sys
body = open(sys.argv[1], 'rb').read()
header = struct.pack('<IIIIIIIH', 0xC6D3D0C5, 30, len(body), 0, 0, 0, 0, 0xFFFF)
open(sys.argv[2], 'wb').write(header + body)
PY
gs -q -dSAFER -sDEVICE=pdfwrite -o "$out/letter.pdf" "$out/letter.ps"

step "what the files are"
"$pdffilter" identify "$out/letter.pdf" "$out/letter.ps" "$out/figure.eps" "$out/figure-dos.eps"
"$pdffilter" info --dpi 150 "$out/letter.pdf" "$out/letter.ps" "$out/figure.eps"

step "render the PDF's pages through Ghostscript, at 100 dpi"
"$pdffilter" render "$out/letter.pdf" --page 1 --dpi 100 -o "$out/page1.png"
"$pdffilter" render "$out/letter.pdf" --page 2 --dpi 100 --bits 8 -o "$out/page2-8bit.png"
"$pdffilter" render "$out/figure.eps" --dpi 144 -o "$out/figure.png"
ls -l "$out"/page1.png "$out"/page2-8bit.png "$out"/figure.png | awk '{print $5, $9}'

step "save pages with several compressions into one PDF"
# A 1-bit copy of page 1 for the fax and JBIG2 kinds.
"$pdffilter" render "$out/letter.pdf" --page 1 --dpi 100 --bits 1 -o "$out/page1-1bit.png"
# Page sizes come from the images' resolution; without --compress the
# 1-bit page is coded G4 and the others LZW.
"$pdffilter" save "$out/page1.png" -o "$out/pages.pdf" --compress jpeg-baseline
"$pdffilter" save "$out/page1-1bit.png" -o "$out/pages.pdf" --append
"$pdffilter" save "$out/page2-8bit.png" -o "$out/pages.pdf" --append
"$pdffilter" save "$out/page1-1bit.png" -o "$out/pages.pdf" --compress jbig2 --append
"$pdffilter" info "$out/pages.pdf"

step "the same pages encrypted (128-bit RC4; user password 'reader', owner password 'owner', no copying)"
"$pdffilter" save "$out/page1.png" "$out/page2-8bit.png" -o "$out/encrypted.pdf" \
  --user-password reader --owner-password owner --extract n
"$pdffilter" info --password reader "$out/encrypted.pdf"
"$pdffilter" identify "$out/encrypted.pdf"

step "a page fitted on A4"
"$pdffilter" save "$out/figure.png" -o "$out/a4.pdf" --pagesize A4
"$pdffilter" info --dpi 72 "$out/a4.pdf"

step "insert the figure as page 2, replace page 3, delete the last page"
"$pdffilter" save "$out/figure.png" -o "$out/pages.pdf" --insert 2
"$pdffilter" save "$out/page2-8bit.png" -o "$out/pages.pdf" --replace 3 --compress jpeg-444 --bits 24 --quality 90
"$pdffilter" delete "$out/pages.pdf" --page 5
"$pdffilter" info "$out/pages.pdf"
for page in 1 2 3 4; do
  "$pdffilter" info --page "$page" --dpi 72 "$out/pages.pdf" | head -n 1
done

step "check the results with outside readers"
qpdf --check "$out/pages.pdf" | grep -E "^(checking|No syntax|WARNING|ERROR)"
qpdf --check --password=reader "$out/encrypted.pdf" | grep -E "^(checking|No syntax|WARNING|ERROR)"
qpdf --check "$out/a4.pdf" | grep -E "^(checking|No syntax|WARNING|ERROR)"
pdfinfo "$out/pages.pdf" | grep -E '^(Pages|Page size)'

printf '\nFiles are in %s/: pages.pdf (4 pages after the updates), encrypted.pdf, a4.pdf\n' "$out"
printf '(password "reader"), the rendered PNG pages and the sample inputs.\n'
