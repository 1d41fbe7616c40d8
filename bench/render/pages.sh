#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Every page of a text document at 100 dpi, side by side in one run:
# pdffilter render with one worker and with one per processor, against
# pdftoppm, gs and mutool draw of the whole document, all writing PPM files.
# The document is license texts set by enscript and turned into PDF by
# ps2pdf (98 pages). Smoothing decides most of the time, so each program
# runs the way its users get it (pdffilter, pdftoppm and mutool smooth text
# and graphics, gs does not) and, where it has a switch, the other way too.
# Prints the median wall seconds of RUNS runs, the ratio to gs and mutool,
# and the peak resident memory of the largest process (for pdffilter: one
# worker), from /usr/bin/time -v. The rows "quick" start the interpreter
# without the system fonts folder (--no-font-path), one worker a processor.
#   bench/render/pages.sh [BUILD]        (default build/release)
set -euo pipefail
build=${1:-build/release}
runs=${RUNS:-5}
pdffilter=$(cd "$build" && pwd)/bin/pdffilter
[ -x "$pdffilter" ] || { echo "no $pdffilter: build it with scripts/build.sh release" >&2; exit 2; }
processors=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

licenses=/usr/share/common-licenses
cat "$licenses"/GPL-2 "$licenses"/GPL-3 "$licenses"/GFDL-1.3 "$licenses"/Apache-2.0 \
  "$licenses"/MPL-1.1 "$licenses"/MPL-2.0 "$licenses"/LGPL-2.1 |
  enscript -q -f Courier14 -o "$work/text.ps"
ps2pdf "$work/text.ps" "$work/text.pdf"
pages=$("$pdffilter" info "$work/text.pdf" | sed -n 's/.*PDF, \([0-9]*\) pages.*/\1/p')
echo "document: $pages pages of text; P = $processors processors; median of $runs runs"

# run NAME COMMAND...: median wall seconds and the largest peak memory (MiB)
# of the runs; each run writes into an empty folder of its own.
declare -A wall peak
run() {
  local name=$1
  shift
  local times=() memory=0
  for _ in $(seq "$runs"); do
    rm -rf "$work/out" && mkdir "$work/out"
    local start end
    start=$(date +%s.%N)
    (cd "$work/out" && /usr/bin/time -v -o "$work/time.txt" "$@" > /dev/null 2>&1)
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc -l)")
    local kib
    kib=$(awk -F: '/Maximum resident set size/ {print $2 + 0}' "$work/time.txt")
    [ "$kib" -gt "$memory" ] && memory=$kib
  done
  local files
  files=$(find "$work/out" -name '*.ppm' | wc -l)
  [ "$files" -eq "$pages" ] || { echo "$name wrote $files files, not $pages" >&2; exit 1; }
  wall[$name]=$(printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  peak[$name]=$(echo "$memory / 1024" | bc -l)
}

doc=$work/text.pdf
run "gs" gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=ppmraw -r100 -o p-%d.ppm "$doc"
run "gs smooth" gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=ppmraw -r100 -dTextAlphaBits=4 \
  -dGraphicsAlphaBits=4 -o p-%d.ppm "$doc"
run "mutool" mutool draw -q -r 100 -o p-%d.ppm "$doc"
run "mutool exact" mutool draw -q -r 100 -A 0 -o p-%d.ppm "$doc"
run "pdftoppm" pdftoppm -r 100 "$doc" p
run "pdftoppm exact" pdftoppm -r 100 -aa no -aaVector no "$doc" p
for jobs in 1 "$processors"; do
  run "pdffilter -j $jobs" "$pdffilter" render "$doc" -r 100 -o p-%d.ppm -j "$jobs" -q
  run "pdffilter -j $jobs exact" "$pdffilter" render "$doc" -r 100 -o p-%d.ppm -j "$jobs" -q \
    --no-antialias
done
# Without the fonts folder scan, one worker a processor.
run "pdffilter -j $processors quick" "$pdffilter" render "$doc" -r 100 -o p-%d.ppm \
  -j "$processors" -q --no-font-path
run "pdffilter -j $processors quick exact" "$pdffilter" render "$doc" -r 100 -o p-%d.ppm \
  -j "$processors" -q --no-font-path --no-antialias

printf '%-28s %9s %9s %9s %9s\n' command "wall s" "/ gs" "/ mutool" "peak MiB"
for name in "gs" "gs smooth" "mutool" "mutool exact" "pdftoppm" "pdftoppm exact" \
  "pdffilter -j 1" "pdffilter -j 1 exact" "pdffilter -j $processors" \
  "pdffilter -j $processors exact" "pdffilter -j $processors quick" \
  "pdffilter -j $processors quick exact"; do
  # Ratios to the program drawn the same way: smooth against smooth.
  case "$name" in
    *exact | gs) gs_ref=${wall[gs]} mutool_ref=${wall[mutool exact]} ;;
    *) gs_ref=${wall[gs smooth]} mutool_ref=${wall[mutool]} ;;
  esac
  printf '%-28s %9.3f %9.3f %9.3f %9.1f\n' "$name" "${wall[$name]}" \
    "$(echo "${wall[$name]} / $gs_ref" | bc -l)" "$(echo "${wall[$name]} / $mutool_ref" | bc -l)" \
    "${peak[$name]}"
done
