#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Builds the libFuzzer tree (clang; build/fuzz, or FUZZ_BUILD) and runs every fuzz target
# for a short time: first each kept input once, then fuzzing from the seeds
# and the kept inputs. Exits non-zero when a build fails or a target finds a
# crash; the crashing input is left in BUILD/short-run/TARGET/.
# Usage: fuzz/run_short.sh [SECONDS per target, default 5]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
jobs=${JOBS:-4}
build=${FUZZ_BUILD:-build/fuzz}
targets=(dsc_fuzzer update_fuzzer update_fault_fuzzer info_fuzzer image_fuzzer display_fuzzer
  coded_save_fuzzer)
folders=(dsc updates update_faults info images display coded_save)

CC=clang CXX=clang++ cmake -S . -B "$build" -DPDFFILTER_FUZZ=ON -DPDFFILTER_TESTS=OFF \
  -DPDFFILTER_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}" >/dev/null

run=$build/short-run
rm -rf "$run"
mkdir -p "$run"
export TMPDIR="$PWD/$run/tmp"
mkdir -p "$TMPDIR"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=use_tls=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  source=fuzz/${folders[$i]}
  work=$run/$target
  mkdir -p "$work/corpus"
  # The fuzzer adds what it finds to its first corpus folder: a copy, so
  # that the source tree stays as it is.
  for inputs in corpus regressions; do
    if [ -d "$source/$inputs" ]; then
      cp "$source/$inputs"/* "$work/corpus/"
    fi
  done
  dict=()
  for d in "$source"/*.dict; do
    [ -e "$d" ] && dict=(-dict="$d")
  done
  if [ -d "$source/regressions" ] &&
    ! "$build/bin/$target" "$source"/regressions/* >"$work/replay.log" 2>&1; then
    echo "$target: a kept input fails (log: $work/replay.log)"
    status=1
    continue
  fi
  if "$build/bin/$target" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=30 \
    -max_len=65536 -artifact_prefix="$work/" "${dict[@]}" "$work/corpus" >"$work/fuzz.log" 2>&1; then
    runs=$(grep -Eo '^Done [0-9]+ runs' "$work/fuzz.log" | grep -Eo '[0-9]+' || echo '?')
    echo "$target: $runs runs in ${seconds}s, nothing found"
  else
    echo "$target: found a crash (log: $work/fuzz.log)"
    grep -E -A12 'ERROR|runtime error|fuzzer:' "$work/fuzz.log" | head -n 40 || true
    status=1
  fi
done
rm -rf "$TMPDIR"
exit $status
