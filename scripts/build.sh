#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Configures and builds the two trees:
#   build/i386  32-bit x86, the exact record layout
#   build/x64   x86-64 with AddressSanitizer and UndefinedBehaviorSanitizer
# and, when named, build/release: x86-64 optimised, without tests, with the
# benchmarks (the example and the benchmarks use it; CI builds it for the
# packages, so the benchmarks always compile).
# Usage: scripts/build.sh [i386|x64|release]...   (i386 and x64 when none is named)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
[ "$jobs" -gt 8 ] && jobs=8
trees=("$@")
[ ${#trees[@]} -eq 0 ] && trees=(i386 x64)
for tree in "${trees[@]}"; do
  case "$tree" in
    i386) args=(-DCMAKE_TOOLCHAIN_FILE=cmake/i386.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    x64) args=(-DCMAKE_BUILD_TYPE=Debug -DPDFFILTER_SANITIZE=ON) ;;
    release) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPDFFILTER_TESTS=OFF -DPDFFILTER_BENCH=ON) ;;
    *) echo "unknown tree: $tree" >&2; exit 2 ;;
  esac
  cmake -S . -B "build/$tree" -G Ninja -DPDFFILTER_WERROR=ON "${args[@]}" >/dev/null
  ninja -C "build/$tree" -j "$jobs"
done
