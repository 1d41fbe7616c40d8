#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# pdffilter render of a text page and an image page at 200 dpi, next to the
# interpreter rendering the same page at the same resolution (both without
# smoothing, as gs draws by default): the gs command
# for the x86-64 tree, the 32-bit gsapi_render program for the i386 tree.
# "load" is fltInfo and fltLoad alone (bin/load_page, no image file
# written). Prints the median of RUNS runs of each and the ratio; with
# COUNT=instructions it counts instructions under callgrind instead (one run
# each, the same on a busy machine). PIN=N runs every command on processor N
# (taskset), which steadies the figures on a shared machine.
#   bench/render/run_bench.sh [BUILD_X64 [BUILD_I386]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
x64=${1:-build/x64-release}
i386=${2:-build/i386-release}
runs=${RUNS:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_pages.py" "$work"
ln -s /dev/null "$work/null.ppm"

instructions() { # command...: instructions executed, children included
  local out="$work/callgrind"
  rm -f "$out".*
  valgrind --tool=callgrind --trace-children=yes --callgrind-out-file="$out.%p" "$@" > /dev/null 2>&1
  local total=0
  for f in "$out".*; do
    total=$((total + $(awk '/^summary:/ {print $2}' "$f")))
  done
  echo "$total"
}

pin=()
[ -n "${PIN:-}" ] && pin=(taskset -c "$PIN")

median() { # command...: median wall time in seconds of $runs runs
  if [ "${COUNT:-}" = instructions ]; then
    instructions "$@"
    return
  fi
  local times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s.%N)
    "${pin[@]}" "$@" > /dev/null 2>&1
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

printf '%-6s %-6s %-8s %14s %14s %8s  (%s)\n' tree page what ours interpreter ratio "${COUNT:-seconds}"
for tree in x64 i386; do
  dir=$x64; [ "$tree" = i386 ] && dir=$i386
  [ -x "$dir/bin/pdffilter" ] || { echo "skipping $tree: no $dir/bin/pdffilter"; continue; }
  for page in text image; do
    file="$work/$page.ps"
    if [ "$tree" = x64 ]; then
      theirs=$(median gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r200 -o /dev/null "$file")
    else
      theirs=$(median "$dir/bin/gsapi_render" 200 "$file")
    fi
    # Like the interpreter's run, the image goes to /dev/null (through a name
    # that tells the command the image type).
    ours=$(median "$dir/bin/pdffilter" render "$file" -o "$work/null.ppm" --dpi 200 --bits 24 \
      --no-antialias)
    printf '%-6s %-6s %-8s %14s %14s %8.3f\n' "$tree" "$page" render "$ours" "$theirs" "$(echo "$ours / $theirs" | bc -l)"
    if [ -x "$dir/bin/load_page" ]; then
      ours=$(median "$dir/bin/load_page" "$file" 200)
      printf '%-6s %-6s %-8s %14s %14s %8.3f\n' "$tree" "$page" load "$ours" "$theirs" "$(echo "$ours / $theirs" | bc -l)"
    fi
  done
done
