#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# The commands a user runs, in WORKDIR, with the pdffilter of PREFIX; run
# by install_test.sh as the user under test (umask 022). Saves, appends,
# inserts, replaces, deletes, renders and describes, then checks that every
# file the command made is 0644 and that outside readers open the PDF.
# Usage: user_steps.sh PREFIX WORKDIR
set -euo pipefail
prefix=$1
cd "$2"
umask 022
export HOME=$PWD TMPDIR=$PWD
pdffilter=$prefix/bin/pdffilter
fail() { echo "user_steps ($(id -un)): $*" >&2; exit 1; }

# Inputs of our own: a colour picture and a gray one.
python3 - <<'PY'
import struct
w, h = 120, 80
rgb = bytes(b for y in range(h) for x in range(w) for b in (x * 2, y * 3, 128))
open('picture.ppm', 'wb').write(b'P6\n%d %d\n255\n' % (w, h) + rgb)
gray = bytes((x + y) % 256 for y in range(h) for x in range(w))
open('gray.pgm', 'wb').write(b'P5\n%d %d\n255\n' % (w, h) + gray)
PY

"$pdffilter" save picture.ppm -o doc.pdf --points
"$pdffilter" save gray.pgm -o doc.pdf --append --points
"$pdffilter" save picture.ppm -o doc.pdf --insert 1 --points --compress jpeg
"$pdffilter" save gray.pgm -o doc.pdf --replace 2 --points --compress lzw
"$pdffilter" delete doc.pdf --page 3
"$pdffilter" render doc.pdf --page 1 --dpi 72 -o page1.png
"$pdffilter" info doc.pdf | tee info.txt
grep -q '2 pages' info.txt || fail "info does not give 2 pages"

for file in doc.pdf page1.png; do
  mode=$(stat -c %a "$file")
  [ "$mode" = 644 ] || fail "$file has mode $mode, not 644"
  [ "$(stat -c %U "$file")" = "$(id -un)" ] || fail "$file is not owned by $(id -un)"
done
pdfinfo doc.pdf | grep -q '^Pages: *2$' || fail "pdfinfo does not read 2 pages"
qpdf --check doc.pdf > qpdf.txt || fail "qpdf --check: $(cat qpdf.txt)"
pdftoppm -r 36 -png doc.pdf reader
[ -s reader-1.png ] && [ -s reader-2.png ] || fail "pdftoppm made no pages"
echo "user_steps ($(id -un)): all steps done, files 0644"
