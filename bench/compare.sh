#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Every speed and memory measure of the filter next to its peer, in one run,
# on both optimised trees (x86-64 and i386), as one table:
#   measure, peer, ours and the peer's median milliseconds, the ratio ours /
#   peer (median of the paired runs, min and max), peak memory of each, tree,
#   processor count.
# Runs alternate (ours, peer, ours, peer ...) after one warm-up run each, and
# every ratio is taken pair by pair (bench/paired.py). Only Debian packages
# are used (scripts/setup.sh installs them); it takes a few minutes.
#
#   bench/compare.sh [RUNS]        (default 7 paired runs a measure)
#   TREES="release" bench/compare.sh   to measure the x86-64 tree only
#
# The trees are build/release (x86-64) and build/release-i386, both
# RelWithDebInfo with the benchmarks; they are configured when absent and
# brought up to date otherwise. Peak memory "+N" is what a save added to
# the process (writer_bench measures inside one process).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-7}
trees=${TREES:-release release-i386}
jobs=${JOBS:-4}
cpus=$(nproc)
work=$(mktemp -d "${TMPDIR:-/tmp}/pdffilter-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
started=$(date +%s)

for tree in $trees; do
  args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPDFFILTER_TESTS=OFF -DPDFFILTER_BENCH=ON)
  [ "$tree" = release-i386 ] && args+=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/i386.cmake")
  if [ ! -f "$root/build/$tree/build.ninja" ]; then
    cmake -S "$root" -B "$root/build/$tree" -G Ninja "${args[@]}" >/dev/null
  fi
  ninja -C "$root/build/$tree" -j "$jobs" >/dev/null
done
first_tree=${trees%% *}

# --- inputs -----------------------------------------------------------------
# A 2550 x 3300 (letter, 300 dpi) text page, 1 bit: text.png for us and
# text.tif (uncompressed) for tiffcp.
"$root/build/$first_tree/bin/codecs_bench" "$work" >/dev/null
# The same size of photo-like page, 24 bits, as PPM: gradients with noise.
python3 - "$work/photo.ppm" <<'PY'
import random, sys
w, h = 2550, 3300
rnd = random.Random(16)
line = 3 * w
def band(b):
    return bytes(((x // 3) * 200 // w + b * 3 + (x % 3) * 40) % 224 for x in range(line))
bands = [int.from_bytes(band(b), "big") for b in range(h // 100 + 1)]
noise = [int.from_bytes(bytes(rnd.randrange(32) for _ in range(line)), "big") for _ in range(97)]
with open(sys.argv[1], "wb") as out:
    out.write(b"P6\n%d %d\n255\n" % (w, h))
    for y in range(h):
        out.write((bands[y // 100] + noise[y % 97]).to_bytes(line, "big"))
PY
# A letter page of text, as PostScript and as PDF; 1,000 of them in one PDF.
python3 "$root/bench/render/make_pages.py" "$work" >/dev/null
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -o "$work/text.pdf" "$work/text.ps"
pages=()
for _ in $(seq 1000); do pages+=("$work/text.pdf"); done
qpdf --empty --pages "${pages[@]}" -- "$work/text-1000.pdf"
# A 100 MB PostScript file with DSC comments on every page; its header is
# not closed by %%EndComments, so the whole file is parsed.
python3 - "$work/long.ps" <<'PY'
import sys
body = "".join(f"{(i * 37) % 580 + 10} {(i * 53) % 780 + 10} m {(i * 11) % 500} 40 l S\n"
               for i in range(1400))
with open(sys.argv[1], "w") as out:
    out.write("%!PS-Adobe-3.0\n%%Title: (long pages)\n%%Pages: (atend)\n"
              "%%BoundingBox: 0 0 612 792\n%%BeginProlog\n"
              "/m {moveto} bind def /l {lineto} bind def /S {stroke} bind def\n%%EndProlog\n")
    page = 0
    while out.tell() < 100 * 1000 * 1000:
        page += 1
        out.write(f"%%Page: {page} {page}\n%%PageBoundingBox: 0 0 612 792\n{body}showpage\n")
    out.write(f"%%Trailer\n%%Pages: {page}\n%%EOF\n")
PY
# Files of 1, 1,000 and 10,000 small pages that the filter wrote, to append to.
printf 'P4\n8 8\n\0\0\0\0\0\0\0\0' > "$work/small.pbm"
for n in 1 1000 10000; do
  for _ in $(seq "$n"); do echo "$work/small.pbm"; done > "$work/list-$n"
done

# The i386 tree is measured against the i386 builds of the peer programs,
# taken from Debian's packages (downloaded and unpacked, not installed, as
# the x86-64 ones are installed). Without them (no network) the x86-64
# programs stand in, and the peer column says so.
i386_peers=$work/i386-peers
if [[ " $trees " == *" release-i386 "* ]]; then
  mkdir -p "$i386_peers/debs"
  if (cd "$i386_peers/debs" &&
      apt-get download -q coreutils:i386 libjpeg-turbo-progs:i386 libtiff-tools:i386 \
        poppler-utils:i386 >/dev/null 2>&1); then
    for deb in "$i386_peers"/debs/*.deb; do dpkg-deb -x "$deb" "$i386_peers/root"; done
  fi
fi
peer_program() { # tree-name program: the peer program for the tree
  local found
  for found in "$i386_peers/root/usr/bin/$2" "$i386_peers/root/bin/$2"; do
    if [ "$1" = i386 ] && [ -x "$found" ]; then
      echo "$found"
      return
    fi
  done
  echo "$2"
}
peer_label() { # tree-name label: the label, with the build of the program on i386
  if [ "$1" != i386 ]; then
    echo "$2"
  elif [ -d "$i386_peers/root" ]; then
    echo "$2 (i386)"
  else
    echo "$2 (x86-64)"
  fi
}

pair() { # tree measure peer-name ours-command peer-command
  python3 "$root/bench/paired.py" --runs "${RUNS_NOW:-$runs}" --tree "$1" --measure "$2" --peer-name "$3" \
    --ours "$4" --peer "$5" | sed "s/\$/|$cpus/"
}

rows=$work/rows
: > "$rows"
for tree in $trees; do
  bin=$root/build/$tree/bin
  name=x86-64
  [ "$tree" = release-i386 ] && name=i386
  pdffilter=$bin/pdffilter
  out=$work/out-$name
  mkdir -p "$out"
  tiffcp=$(peer_program "$name" tiffcp)
  tiff2pdf=$(peer_program "$name" tiff2pdf)
  cjpeg=$(peer_program "$name" cjpeg)
  dd=$(peer_program "$name" dd)
  wc=$(peer_program "$name" wc)
  pdfinfo=$(peer_program "$name" pdfinfo)
  pdftoppm=$(peer_program "$name" pdftoppm)

  # Writing, inside one process: the save against writing and syncing as
  # many bytes.
  "$bin/writer_bench" "$out" --table "$name" | sed "s/\$/|$cpus/" >> "$rows"

  # Writing, whole commands.
  pair "$name" "G4 save 2550x3300 (PNG in)" "$(peer_label "$name" "tiffcp -c g4 + tiff2pdf")" \
    "$pdffilter save -q $work/text.png -o $out/g4.pdf --compress g4" \
    "sh -c '$tiffcp -c g4 $work/text.tif $out/g4.tif && $tiff2pdf -o $out/g4-peer.pdf $out/g4.tif'" \
    >> "$rows"
  pair "$name" "JPEG save 2550x3300 (PPM in)" "$(peer_label "$name" "cjpeg -quality 75")" \
    "$pdffilter save -q $work/photo.ppm -o $out/jpeg.pdf --compress jpeg" \
    "$cjpeg -quality 75 -outfile $out/peer.jpg $work/photo.ppm" >> "$rows"
  # The save syncs its file before it takes the target's name; dd is asked
  # for the same.
  pair "$name" "uncompressed save 2550x3300 (PPM in)" "$(peer_label "$name" "dd conv=fdatasync")" \
    "$pdffilter save -q $work/photo.ppm -o $out/none.pdf --compress none" \
    "$dd if=$work/photo.ppm of=$out/dd.bin bs=64k conv=fdatasync status=none" >> "$rows"

  # Appending: a page added to a file of 1,000 or 10,000 pages against one
  # added to a file of 1 page (the files grow by one page a run).
  for n in 1 1000 10000; do
    xargs -a "$work/list-$n" "$pdffilter" save -q -o "$out/pages-$n.pdf"
  done
  for n in 1000 10000; do
    pair "$name" "append a page to $n pages" "append to 1 page" \
      "$pdffilter save -q --append $work/small.pbm -o $out/pages-$n.pdf" \
      "$pdffilter save -q --append $work/small.pbm -o $out/pages-1.pdf" >> "$rows"
  done

  # Reading PostScript: every DSC comment of 100 MB against counting its lines.
  pair "$name" "dsc --all, 100 MB" "$(peer_label "$name" "wc -l")" \
    "$pdffilter dsc -q --all $work/long.ps" "$wc -l $work/long.ps" >> "$rows"

  # File information and rendering.
  pair "$name" "info of page 500 of 1,000" "$(peer_label "$name" "pdfinfo -f 500 -l 500")" \
    "$pdffilter info -q --page 500 $work/text-1000.pdf" \
    "$pdfinfo -f 500 -l 500 $work/text-1000.pdf" >> "$rows"
  ln -sf /dev/null "$out/null.ppm"
  if [ "$name" = i386 ]; then
    peer_name="gsapi ppmraw (i386)"
    peer="$bin/gsapi_render 200 $work/text.pdf"
  else
    peer_name="gs ppmraw"
    peer="gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r200 -o /dev/null $work/text.pdf"
  fi
  # The interpreter draws without smoothing, so the command does too. By
  # default the command gives the interpreter a map of the system fonts
  # beside its own; the peers are run without one, and the --no-font-path
  # rows show the command run the same way.
  render_page="$pdffilter render -q -j 1 $work/text.pdf -o $out/null.ppm --dpi 200 --bits 24"
  pair "$name" "render text PDF page, 200 dpi" "$peer_name" "$render_page --no-antialias" \
    "$peer" >> "$rows"
  pair "$name" "render text PDF page, 200 dpi, --no-font-path" "$peer_name" \
    "$render_page --no-antialias --no-font-path" "$peer" >> "$rows"
  # Smoothed, as pdftoppm smooths by default; exact against exact.
  pair "$name" "render text PDF page, 200 dpi, smoothed" "$(peer_label "$name" pdftoppm)" \
    "$render_page" "$pdftoppm -r 200 $work/text.pdf $out/pdftoppm" >> "$rows"
  pair "$name" "render text PDF page, 200 dpi, smoothed, --no-font-path" \
    "$(peer_label "$name" pdftoppm)" "$render_page --no-font-path" \
    "$pdftoppm -r 200 $work/text.pdf $out/pdftoppm" >> "$rows"
  pair "$name" "render text PDF page, 200 dpi, exact, --no-font-path" \
    "$(peer_label "$name" "pdftoppm -aa no")" "$render_page --no-antialias --no-font-path" \
    "$pdftoppm -r 200 -aa no -aaVector no $work/text.pdf $out/pdftoppm" >> "$rows"
  # PostScript and EPS pages.
  bash "$root/bench/render/postscript_rows.sh" "$bin" "$name" "$work" "$runs" >> "$rows"
  # Whole documents: a 120-page text PDF (first page, every page exact,
  # to /dev/null, smoothed, several workers), a 92-page groff PostScript
  # document, and 1,000 small images saved in one command.
  PDFTOPPM=$pdftoppm PDFTOPPM_NAME=$(peer_label "$name" pdftoppm) \
    bash "$root/bench/render/document_rows.sh" "$bin" "$name" "$work" "$runs" >> "$rows"
done

{
  echo "measure|peer|ours ms|peer ms|ratio|min|max|ours peak MiB|peer peak MiB|tree|cpus"
  cat "$rows"
} | column -t -s '|'
echo
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $cpus processors, $runs paired runs a measure, $(( $(date +%s) - started )) s"
