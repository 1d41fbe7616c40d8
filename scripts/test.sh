#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Builds both trees and runs every test in each; prints each tree's summary
# line (the count is of test cases) with the cases that failed or did not
# run, and exits non-zero when anything fails.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
mkdir -p build
if ! bash scripts/build.sh i386 x64 > build/build.log 2>&1; then
  grep -E -A8 'error|FAILED' build/build.log | head -n 120
  echo "build failed (build/build.log)"
  exit 1
fi
echo "built build/i386 and build/x64"
jobs=${JOBS:-$(nproc)}
[ "$jobs" -gt 8 ] && jobs=8
status=0
for tree in i386 x64; do
  log="build/$tree/test-summary.log"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=use_tls=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "build/$tree" -j "$jobs" --output-on-failure --timeout 900 > "$log" 2>&1
  rc=$?
  # The summary counts test cases (each GoogleTest case is a test of its
  # own, named PROGRAM.Suite.Case), then CTest's closing lists name each
  # case that failed or did not run (skipped, disabled, not built).
  if grep -qE '^[0-9]+% tests passed' "$log"; then
    grep -E '^[0-9]+% tests passed' "$log" | sed "s/^/[$tree] /"
    grep -E '^The following tests|^[[:space:]]+[0-9]+ - ' "$log" | sed -E "s/^[[:space:]]*/[$tree] /"
  else
    # CTest stopped before running anything, e.g. a program that cannot list its cases.
    echo "[$tree] no tests ran ($log):"
    tail -n 30 "$log" | sed "s/^/[$tree]   /"
  fi
  if [ $rc -ne 0 ]; then
    status=1
    grep -E -B2 -A30 'Failure|ERROR: AddressSanitizer|runtime error' "$log" | head -n 200
  fi
done
exit $status
