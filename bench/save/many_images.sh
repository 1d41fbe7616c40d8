#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# pdffilter save of many small images into one new file, against img2pdf:
# N colour PNG images of 120 x 90 pixels (each a picture of its own) for
# N = 10, 100 and 1,000, saved with default options by both, in paired
# runs (bench/paired.py). Prints the time of each with the ratio, and the
# file sizes: ours, img2pdf's, qpdf's rewrite of ours, and ours per page,
# which stays the same from 10 to 1,000 pages when the file grows linearly.
# Usage: bench/save/many_images.sh [RUNS]   (default 5)
# PDFFILTER names the command to measure (default: the release tree's).
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-5}
if [ -z "${PDFFILTER:-}" ]; then
  bash scripts/build.sh release >/dev/null
  PDFFILTER=$PWD/build/release/bin/pdffilter
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import struct, sys, zlib
def png(path, w, h, seed):
    rows = bytearray()
    for y in range(h):
        rows.append(0)
        for x in range(w):
            rows += bytes(((x * 2 + seed * 7) % 256, (y * 3 + seed * 13) % 256, (x * y + seed) % 256))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(bytes(rows))) + chunk(b"IEND", b""))
for i in range(1000):
    png(f"{sys.argv[1]}/img-{i:04d}.png", 120, 90, i)
PY

printf '%-24s %9s %9s %6s %5s %5s %11s %11s %11s %9s\n' pages "ours ms" "img2pdf" ratio min max \
  "ours bytes" "img2pdf" "qpdf rewr." "per page"
for n in 10 100 1000; do
  printf '%s\n' "$work"/img-*.png | sed -n "1,${n}p" > "$work/list-$n"
  row=$(python3 bench/paired.py --runs "$runs" --measure "save $n images" --peer-name img2pdf \
    --tree x86-64 \
    --ours "xargs -a $work/list-$n $PDFFILTER save -q -o $work/ours-$n.pdf" \
    --peer "xargs -a $work/list-$n img2pdf -o $work/img2pdf-$n.pdf")
  qpdf --check "$work/ours-$n.pdf" >/dev/null
  qpdf "$work/ours-$n.pdf" "$work/rewritten-$n.pdf"
  ours=$(stat -c %s "$work/ours-$n.pdf")
  IFS='|' read -r measure _ ours_ms peer_ms ratio low high _ <<< "$row"
  printf '%-24s %9s %9s %6s %5s %5s %11d %11d %11d %9d\n' "$measure" "$ours_ms" "$peer_ms" \
    "$ratio" "$low" "$high" "$ours" "$(stat -c %s "$work/img2pdf-$n.pdf")" \
    "$(stat -c %s "$work/rewritten-$n.pdf")" $((ours / n))
done
