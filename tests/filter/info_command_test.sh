#!/bin/sh
# SPDX-License-Identifier: AGPL-3.0-or-later
# pdffilter info as users run it: the text line with the page size in
# pixels and points, the JSON document (format names, real booleans, the
# schema version, valid UTF-8 for any file name), passwords from an
# argument, a file or the environment, a bare file name, refusals in words
# (the result code only with -v) and the exit statuses.
set -eu
bin="$PDFFILTER_BIN"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

printf '%%!PS-Adobe-3.0\n%%%%Pages: 2\n%%%%EndComments\n%% a comment line that makes the file long enough\n' > "$dir/a.ps"
printf 'not a file this filter reads, but long enough for the signature test to run\n' > "$dir/bad.txt"

out=$("$bin" info "$dir/a.ps" --dpi 96)
echo "$out" | grep -q "PostScript" || fail "no format in: $out"
echo "$out" | grep -q "816 x 1056 pixels (612 x 792 pt)" || fail "no size in: $out"

# The default resolution is render's: 150 dpi.
out=$("$bin" info "$dir/a.ps")
echo "$out" | grep -q "1275 x 1650 pixels (612 x 792 pt) at 150 x 150 dpi" || fail "default: $out"

# Points are the MediaBox's, not the pixels' rounding (1240 pixels at 150
# dpi would be 595.2 points).
if command -v gs >/dev/null; then
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -dDEVICEWIDTHPOINTS=595.276 \
    -dDEVICEHEIGHTPOINTS=841.89 -dFIXEDMEDIA -o "$dir/a4.pdf" -c showpage
  out=$("$bin" info "$dir/a4.pdf")
  echo "$out" | grep -q "1240 x 1754 pixels (595.28 x 841.89 pt)" || fail "MediaBox points: $out"
fi

json=$("$bin" info "$dir/a.ps" --dpi=96x48 --bits 1 --page 2 --json)
python3 - "$json" <<'PY' || fail "JSON: $json"
import json, sys
d = json.loads(sys.argv[1])
assert d["schemaVersion"] == 1, d
f = d["files"][0]
want = {"ok": True, "format": "PostScript", "formatCode": 222, "encrypted": False,
        "writtenByPdffilter": False, "width": 816, "height": 528, "widthPoints": 612.0,
        "heightPoints": 792.0, "bitsPerPixel": 1, "imageSize": 54912, "xResolution": 96,
        "yResolution": 48, "totalPages": 2, "pageNumber": 2}
for k, v in want.items():
    assert f[k] == v and type(f[k]) == type(v), (k, f[k], v)
PY

# --pages gives each page's size: the pages of a PostScript file may name
# their own medium or box. A file whose comments do not count its pages
# says so rather than give a count of one.
printf '%%!PS-Adobe-3.0\n%%%%Pages: 2\n%%%%DocumentMedia: Letter 612 792 0 () ()\n%%%%+ A5 420 595 0 () ()\n%%%%EndComments\n%%%%Page: 1 1\nshowpage\n%%%%Page: 2 2\n%%%%PageMedia: A5\nshowpage\n' > "$dir/mixed.ps"
out=$("$bin" info --pages --dpi 72 "$dir/mixed.ps")
echo "$out" | grep -q "^  page 1: 612 x 792 pixels" || fail "page 1: $out"
echo "$out" | grep -q "^  page 2: 420 x 595 pixels" || fail "page 2: $out"
json=$("$bin" info --pages --json --dpi 72 "$dir/mixed.ps")
python3 - "$json" <<'PY' || fail "JSON pages: $json"
import json, sys
f = json.loads(sys.argv[1])["files"][0]
assert f["pagesDeclared"] is True, f
assert [(p["pageNumber"], p["width"], p["height"]) for p in f["pages"]] == [(1, 612, 792), (2, 420, 595)], f
PY
printf '%%!PS\n%% troff writes no -Adobe, so its %%%%Pages: is no count\n%%%%Pages: 3\nshowpage showpage showpage\n' > "$dir/troff.ps"
out=$("$bin" info "$dir/troff.ps")
echo "$out" | grep -q "PostScript, page count not declared" || fail "no count: $out"
json=$("$bin" info --json "$dir/troff.ps")
python3 -c 'import json,sys; f=json.loads(sys.argv[1])["files"][0]; assert f["pagesDeclared"] is False, f' "$json" || fail "pagesDeclared: $json"

# A file name that is not UTF-8 still gives valid JSON, and its bytes back.
name=$(printf 'caf\351.ps')
cp "$dir/a.ps" "$dir/$name"
json=$("$bin" info --json "$dir/$name")
printf '%s' "$json" | python3 -c '
import json, sys
raw = sys.stdin.buffer.read()
d = json.loads(raw.decode("utf-8"))
f = d["files"][0]
assert f["file"].endswith("caf\\xE9.ps"), f
assert bytes.fromhex(f["fileHex"]).endswith(b"caf\xe9.ps"), f
' || fail "non-UTF-8 name: $json"

# A bare name is a file in the current folder, read where it is: no
# temporary copy is needed (none could be made here).
out=$(cd "$dir" && TMPDIR="$dir/missing" "$bin" info a.ps --dpi 96) || fail "bare name: $out"
echo "$out" | grep -q "^a.ps: PostScript" || fail "bare name shown as: $out"

# A page that is not there names the page count.
status=0
"$bin" info "$dir/a.ps" --page 9 2> "$dir/err" || status=$?
[ "$status" -eq 1 ] || fail "exit status $status for a missing page"
grep -q "there is no page 9: the file has 2 pages" "$dir/err" || fail "page: $(cat "$dir/err")"

# Refusals in words; the code with -v only.
status=0
"$bin" info "$dir/bad.txt" 2> "$dir/err" || status=$?
[ "$status" -eq 1 ] || fail "exit status $status for a refused file"
grep -q "not a PDF, PostScript or EPS file$" "$dir/err" || fail "message: $(cat "$dir/err")"
"$bin" -v info "$dir/bad.txt" 2> "$dir/err" || true
grep -q "(fltInfo gave -9)" "$dir/err" || fail "no result code with -v: $(cat "$dir/err")"

# The shapes of groff and enscript files: a medium without a box, and a box
# whose page count waits in a trailer beyond the first 5120 bytes.
printf '%%!PS-Adobe-3.0\n%%%%Pages: 1\n%%%%DocumentMedia: Default 420 595 0 () ()\n%%%%EndComments\n%% a comment line that makes the file long enough\n' > "$dir/a5.ps"
out=$("$bin" info "$dir/a5.ps" --dpi 72)
echo "$out" | grep -q "420 x 595 pixels" || fail "A5 medium: $out"
{
  printf '%%!PS-Adobe-3.0\n%%%%BoundingBox: 18 36 577 806\n%%%%Pages: (atend)\n%%%%EndComments\n'
  for page in 1 2 3 4 5 6; do
    printf '%%%%Page: %s %s\n' "$page" "$page"
    awk 'BEGIN { for (i = 0; i < 20; i++) print "% padding of the page, long enough to pass the first blocks" }'
    printf 'showpage\n'
  done
  printf '%%%%Trailer\n%%%%Pages: 6\n%%%%EOF\n'
} > "$dir/enscript.ps"
[ "$(wc -c < "$dir/enscript.ps")" -gt 6000 ] || fail "the enscript-like file is too short"
out=$("$bin" info "$dir/enscript.ps" --dpi 72 --page 3)
echo "$out" | grep -q "6 pages, page 3: 559 x 770 pixels" || fail "enscript-like: $out"
# The same for a user without privileges (the checks run as root), when that
# user can reach the built command (not below a folder of mode 0700).
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null && as_nobody test -x "$bin"; then
  chmod 755 "$dir" && chmod 644 "$dir/enscript.ps"
  out=$(as_nobody "$bin" info "$dir/enscript.ps" --dpi 72 --page 3) \
    || fail "unprivileged: $out"
  echo "$out" | grep -q "6 pages, page 3: 559 x 770 pixels" || fail "unprivileged: $out"
fi

printf '%%!PS-Adobe-3.0\n%%%%BoundingBox: 0 0 2000000000 2000000000\n%%%%EndComments\n%% a comment line that makes the file long enough\n' > "$dir/huge.ps"
status=0
"$bin" info --dpi 72 "$dir/huge.ps" 2> "$dir/err" || status=$?
[ "$status" -eq 1 ] || fail "exit status $status for a page too large"
grep -q "page too large: 2000000000 x 2000000000 pixels" "$dir/err" || fail "too large: $(cat "$dir/err")"

# An encrypted PDF: the words say what to do, the password comes from an
# argument, a file or the environment.
gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -o "$dir/plain.pdf" "$dir/a.ps" 2>/dev/null
qpdf --allow-weak-crypto --encrypt secret secret 128 --use-aes=n -- "$dir/plain.pdf" "$dir/enc.pdf"
status=0
"$bin" info "$dir/enc.pdf" 2> "$dir/err" || status=$?
[ "$status" -eq 1 ] || fail "exit status $status without a password"
grep -q "the file is encrypted: give --password" "$dir/err" || fail "encrypted: $(cat "$dir/err")"
printf 'secret\n' > "$dir/pw"
for option in "--password secret" "--password-file $dir/pw" "--password-env INFO_TEST_PW"; do
  out=$(INFO_TEST_PW=secret "$bin" info $option "$dir/enc.pdf" --json) || fail "$option: $out"
  echo "$out" | grep -q '"encrypted": true' || fail "$option: $out"
done
status=0
"$bin" info --password wrong "$dir/enc.pdf" 2> "$dir/err" || status=$?
[ "$status" -eq 1 ] && grep -q "the password is wrong" "$dir/err" || fail "wrong: $(cat "$dir/err")"

# dsc writes the same kind of JSON: a schema version, real booleans, and
# comment text that is not UTF-8 escaped byte by byte.
printf '%%!PS-Adobe-3.0\n%%%%Title: Caf\351 menu\n%%%%Pages: 1\n%%%%EndComments\n%% padding padding padding\n' > "$dir/latin.ps"
"$bin" dsc --json "$dir/latin.ps" | python3 -c '
import json, sys
d = json.loads(sys.stdin.buffer.read().decode("utf-8"))
assert d["schemaVersion"] == 1 and d["isDsc"] is True and d["isEpsf"] is False, d
assert d["title"] == "Caf\\xE9 menu", d["title"]
' || fail "dsc JSON"

# Usage errors: status 2, the option named; --help on stdout with status 0.
status=0
"$bin" info --dpi 2> "$dir/err" || status=$?
[ "$status" -eq 2 ] || fail "usage error gave $status"
status=0
"$bin" info --colour "$dir/a.ps" 2> "$dir/err" || status=$?
[ "$status" -eq 2 ] && grep -q "unknown option --colour" "$dir/err" || fail "unknown: $(cat "$dir/err")"
status=0
"$bin" info --dpi 0150x-3 "$dir/a.ps" 2> "$dir/err" || status=$?
[ "$status" -eq 2 ] || fail "negative resolution gave $status"
"$bin" info --help | grep -q "^usage: pdffilter info" || fail "no help"
echo ok
