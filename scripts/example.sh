#!/usr/bin/env bash
# The main job on a built-in example: builds the filter, makes a few sample
# files of its own and shows what the filter makes of them. The files stay
# in out/example for a look.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh x64 >/dev/null
bin=build/x64/bin
out=out/example
rm -rf "$out" && mkdir -p "$out"

# Sample inputs: a PDF, a DSC PostScript file, an EPS figure and the same
# figure behind a DOS EPS binary header.
cat > "$out/letter.ps" <<'PS'
%!PS-Adobe-3.0
%%Title: Example letter
%%Pages: 1
%%BoundingBox: 0 0 612 792
%%EndComments
%%Page: 1 1
/Helvetica findfont 24 scalefont setfont
72 700 moveto (A page of the example) show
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

echo "== identify"
"$bin/pdffilter" identify "$out/letter.pdf" "$out/letter.ps" "$out/figure.eps" "$out/figure-dos.eps"
echo
echo "Files are in $out/"
