#!/bin/sh
# pdffilter info: the text line, the JSON fields, a bare file name, and a
# refused file's code and exit status.
set -eu
bin="$PDFFILTER_BIN"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

printf '%%!PS-Adobe-3.0\n%%%%Pages: 2\n%%%%EndComments\n%% a comment line that makes the file long enough\n' > "$dir/a.ps"
printf 'not a file this filter reads, but long enough for the signature test to run\n' > "$dir/bad.txt"

out=$("$bin" info "$dir/a.ps" --dpi 96)
echo "$out" | grep -q "PostScript" || fail "no format in: $out"
echo "$out" | grep -q "816 x 1056 pixels" || fail "no size in: $out"

json=$("$bin" info "$dir/a.ps" --dpi 96x48 --bits 1 --page 9 --json)
for field in '"format": 222' '"width": 816' '"height": 528' '"bitsPerPixel": 1' '"imageSize": 54912' \
             '"xResolution": 96' '"yResolution": 48' '"totalPages": 2' '"pageNumber": 2'; do
  echo "$json" | grep -q "$field" || fail "missing $field in: $json"
done
if command -v python3 >/dev/null; then
  echo "$json" | python3 -c 'import json,sys; json.load(sys.stdin)' || fail "not JSON: $json"
fi

# A bare name is a file in the current folder, read where it is: no
# temporary copy is needed (none could be made here).
out=$(cd "$dir" && TMPDIR="$dir/missing" "$bin" info a.ps --dpi 96) || fail "bare name: $out"
echo "$out" | grep -q "^a.ps: PostScript" || fail "bare name shown as: $out"

status=0
"$bin" info "$dir/bad.txt" 2> "$dir/err" || status=$?
[ "$status" -eq 1 ] || fail "exit status $status for a refused file"
grep -q -- "-9" "$dir/err" || fail "no result code in: $(cat "$dir/err")"

status=0
"$bin" info --dpi 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "usage error gave $status"
echo ok
