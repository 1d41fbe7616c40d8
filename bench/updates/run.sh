#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Builds the release tree with the benchmarks, runs the update benchmark and
# prints the ratios it is judged by: appending to 1,000 pages against
# appending to one page (at most 1.2), and qpdf's rewrite against our append
# and deletion (at least 20).
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD:-$here/build/release}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPDFFILTER_BENCH=ON >/dev/null
ninja -C "$build" -j4 update_bench >/dev/null
rm -rf "${TMPDIR:-/tmp}/pdffilter-update-bench"
json="$(mktemp)"
trap 'rm -f "$json"' EXIT
"$build/bin/update_bench" --benchmark_repetitions="${REPETITIONS:-3}" \
    --benchmark_report_aggregates_only=true --benchmark_out="$json" --benchmark_out_format=json "$@"
python3 - "$json" <<'PY'
import json, sys
runs = {b["run_name"]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("aggregate_name") == "median"}
t = lambda name, n: runs[f"BM_{name}/{n}"]
print()
print(f"append 1,000 pages / append 1 page (library): {t('FilterAppend', 1000) / t('FilterAppend', 1):.2f}  (target <= 1.2)")
print(f"append 1,000 pages / append 1 page (command): {t('CommandAppend', 1000) / t('CommandAppend', 1):.2f}")
for n in (1, 100, 1000):
    print(f"qpdf append / our append, {n} pages: library {t('QpdfAppend', n) / t('FilterAppend', n):.1f}x, command {t('QpdfAppend', n) / t('CommandAppend', n):.1f}x  (target >= 20)")
for n in (2, 100, 1000):
    print(f"qpdf delete / our delete, {n} pages: library {t('QpdfDelete', n) / t('FilterDelete', n):.1f}x, command {t('QpdfDelete', n) / t('CommandDelete', n):.1f}x")
PY
