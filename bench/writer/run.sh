#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# The writer benchmark in a release build of its own:
#   bench/writer/run.sh [build folder]   (default build/bench)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPDFFILTER_BENCH=ON \
  -DPDFFILTER_TESTS=OFF >/dev/null
ninja -C "$build" -j4 writer_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/writer_bench" "$work"
