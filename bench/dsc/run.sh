#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Parsing throughput of "pdffilter dsc --all" on a generated PostScript file
# of at least 100 MB (long pages, mostly drawing lines inside pages), next to
# "wc -l" on the same file in the same run as the floor of reading it line by
# line. The file lives in a temporary folder that is removed at the end.
#
# usage: bench/dsc/run.sh [PDFFILTER] [MEGABYTES]
#   PDFFILTER  the pdffilter command (default: build/release/bin/pdffilter)
#   MEGABYTES  size of the generated file (default: 128, at least 100)
set -euo pipefail

pdffilter=${1:-build/release/bin/pdffilter}
megabytes=${2:-128}
if [ ! -x "$pdffilter" ]; then
  echo "bench: $pdffilter not found; build a release tree first:" >&2
  echo "  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release && ninja -C build/release pdffilter_cli" >&2
  exit 2
fi
if [ "$megabytes" -lt 100 ]; then
  echo "bench: the file must be at least 100 MB" >&2
  exit 2
fi

folder=$(mktemp -d "${TMPDIR:-/tmp}/dsc-bench.XXXXXX")
trap 'rm -rf "$folder"' EXIT
file="$folder/long-pages.ps"

# The header is not closed by %%EndComments, so the whole file is parsed.
# Each page holds about 64 KB of path and text lines with a few page-level
# comments, as a plotting program or a driver writes them.
python3 - "$file" "$megabytes" <<'PY'
import sys
path, megabytes = sys.argv[1], int(sys.argv[2])
target = megabytes * 1000 * 1000
body_lines = []
for i in range(1400):
    x, y = (i * 37) % 580 + 10, (i * 53) % 780 + 10
    if i % 7 == 0:
        body_lines.append(f"({i:06d} sample text line with some words) {x} {y} M S\n")
    else:
        body_lines.append(f"{x} {y} m {x + 13}.25 {y + 7}.5 l {x + 2} {y + 19} l cp 0.5 setgray fill\n")
body = "".join(body_lines)
with open(path, "w") as out:
    out.write("%!PS-Adobe-3.0\n%%Title: (long pages)\n%%Creator: bench\n%%Pages: (atend)\n"
              "%%BoundingBox: 0 0 612 792\n%%DocumentMedia: Letter 612 792 75 white ()\n")
    out.write("%%BeginProlog\n/M {moveto} bind def /S {show} bind def /m {moveto} bind def\n"
              "/l {lineto} bind def /cp {closepath} bind def\n%%EndProlog\n"
              "%%BeginSetup\n%%PaperSize: Letter\n%%EndSetup\n")
    written, page = out.tell(), 0
    while written < target:
        page += 1
        out.write(f"%%Page: {page} {page}\n%%PageOrientation: Portrait\n%%BeginPageSetup\n"
                  f"%%EndPageSetup\n{body}showpage\n%%PageTrailer\n")
        written = out.tell()
    out.write(f"%%Trailer\n%%Pages: {page}\n%%EOF\n")
PY

# Both commands read the same file from the page cache; each runs twice and
# the faster run counts.
python3 - "$file" "$pdffilter" <<'PY'
import json, os, subprocess, sys, time
path, pdffilter = sys.argv[1], sys.argv[2]
with open(path, "rb") as f:
    while f.read(1 << 24):
        pass

def best(command):
    times, output = [], b""
    for _ in range(2):
        start = time.perf_counter()
        output = subprocess.run(command, check=True, stdout=subprocess.PIPE).stdout
        times.append(time.perf_counter() - start)
    return min(times), output

megabytes = os.path.getsize(path) / 1e6
wc_time, _ = best(["wc", "-l", path])
dsc_time, out = best([pdffilter, "dsc", path, "--all"])
document = json.loads(out)
print(f"file: {megabytes:.1f} MB, pages counted {document['pageCount']}, declared {document['pagesDeclared']}")
print(f"wc -l:               {wc_time:7.3f} s {megabytes / wc_time:9.1f} MB/s")
print(f"pdffilter dsc --all: {dsc_time:7.3f} s {megabytes / dsc_time:9.1f} MB/s")
print(f"parse time / wc -l time: {dsc_time / wc_time:.2f}")
PY
