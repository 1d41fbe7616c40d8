#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# The four programs a host must be able to bound (an endless loop, a listing
# of the whole file system, nested form objects that multiply, an endless
# allocation), each loaded once with the defaults and once under a 2-second
# deadline and a 256 MB cap, through the library and through the command
# (--timeout 2); under a deadline the library renders in its worker process,
# whose peak memory is shown beside the host's. A run still busy after LIMIT
# seconds (default 20) is ended
# from outside and shown as such. Prints the result, time and peak memory.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD:-$here/build/release}"
limit="${LIMIT:-20}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPDFFILTER_BENCH=ON >/dev/null
ninja -C "$build" -j4 hostile_load pdffilter_cli pdffilter_load_worker >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
page() { printf '%%!PS-Adobe-3.0\n%%%%BoundingBox: 0 0 612 792\n%%%%Pages: 1\n%%%%EndComments\n%%%%Page: 1 1\n%s\nshowpage\n' "$1"; }
page '{} loop' > "$work/loop.ps"
page '(/*) { pop } 1024 string filenameforall' > "$work/listing.ps"
page '/a [] def { /a [ a 100000 array ] def } loop' > "$work/allocation.ps"
python3 - "$work/forms.pdf" <<'PY'
import sys
depth, objects = 40, []
objects.append(b"<< /Type /Catalog /Pages 2 0 R >>")
objects.append(b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] "
               b"/Resources << /XObject << /F 5 0 R >> >> /Contents 4 0 R >>")
objects.append(b"<< /Length 5 >>\nstream\n/F Do\nendstream")
for k in range(depth):
    last = k == depth - 1
    content = b"0 0 10 10 re f" if last else b"0.5 0 0 0.5 0 0 cm /F Do 1 0 0 1 100 100 cm /F Do"
    resources = b"" if last else b"/Resources << /XObject << /F %d 0 R >> >>" % (6 + k)
    objects.append(b"<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] %s /Length %d >>\n"
                   b"stream\n%s\nendstream" % (resources, len(content), content))
out, offsets = b"%PDF-1.4\n", []
for i, body in enumerate(objects):
    offsets.append(len(out))
    out += b"%d 0 obj\n%s\nendobj\n" % (i + 1, body)
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
open(sys.argv[1], "wb").write(out)
PY
run() { # label command...
  local start end status out
  start=$(date +%s.%N)
  set +e
  out=$( { /usr/bin/time -f "peak %M KB" timeout "$limit" "$@" >"$work/out" 2>"$work/err"; } 2>&1 )
  status=$?
  set -e
  end=$(date +%s.%N)
  local peak; peak=$(grep -o 'peak [0-9]* KB' "$work/err" | tail -1 | awk '{printf "%.0f MB", $2/1024}')
  local what; what=$(grep -o 'result -\?[0-9]*' "$work/out" || true)
  local worker; worker=$(grep -o 'worker peak [0-9]* MB' "$work/out" || true)
  [ -n "$worker" ] && [ "$worker" != "worker peak 0 MB" ] && what="$what, $worker"
  [ $status -eq 124 ] && what="still running, ended from outside"
  printf '%-11s %-28s %6.2f s  %-8s %s\n' "$label" "$mode" "$(echo "$end - $start" | bc)" "$peak" "${what:-exit $status}"
}
for file in loop.ps listing.ps forms.pdf allocation.ps; do
  label=$file
  mode="library, defaults";     run "$build/bin/hostile_load" "$work/$file" 0 0
  mode="library, 2 s, 256 MB";  run "$build/bin/hostile_load" "$work/$file" 2000 262144
  mode="command, --timeout 2";  run "$build/bin/pdffilter" render --timeout 2 -r 72 -o "$work/out.png" "$work/$file"
done
