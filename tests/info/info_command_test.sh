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
# The same for a user without privileges (the checks run as root).
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  chmod 755 "$dir" && chmod 644 "$dir/enscript.ps"
  out=$(setpriv --reuid=65534 --regid=65534 --clear-groups "$bin" info "$dir/enscript.ps" --dpi 72 --page 3) \
    || fail "unprivileged: $out"
  echo "$out" | grep -q "6 pages, page 3: 559 x 770 pixels" || fail "unprivileged: $out"
fi

printf '%%!PS-Adobe-3.0\n%%%%BoundingBox: 0 0 2000000000 2000000000\n%%%%EndComments\n%% a comment line that makes the file long enough\n' > "$dir/huge.ps"
status=0
"$bin" info "$dir/huge.ps" 2> "$dir/err" || status=$?
[ "$status" -eq 1 ] || fail "exit status $status for a page too large"
grep -q -- "-13" "$dir/err" || fail "no result code in: $(cat "$dir/err")"

status=0
"$bin" info --dpi 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "usage error gave $status"
echo ok
