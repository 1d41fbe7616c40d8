#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# The PostScript and EPS page rows of bench/compare.sh: a text page, an
# image page and an EPS page rendered at 200 dpi by pdffilter render,
# next to the interpreter rendering the same file (the gs command on the
# x86-64 tree, the 32-bit gsapi_render program on the i386 tree), in paired
# runs (bench/paired.py). The filter asks the interpreter for CIE-based
# colour unless the caller sets renderFlags bit 4 (--no-cie-color), and
# the interpreter's plain run does not: so each page has a row against the
# interpreter asked for the same colour (-dUseCIEColor), and one with
# neither side asking. Prints the rows in the table format of compare.sh,
# the processor count last.
#
#   bench/render/postscript_rows.sh BIN TREE WORK [RUNS]
#     BIN   the tree's bin folder (pdffilter, gsapi_render)
#     TREE  x86-64 or i386, the tree's name in the table
#     WORK  a folder with text.ps and image.ps of bench/render/make_pages.py
#           (made there when absent); text.eps is made from text.ps
#     RUNS  paired runs a row (default 7)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$1
tree=$2
work=$3
runs=${4:-7}
cpus=$(nproc)
[ -f "$work/text.ps" ] && [ -f "$work/image.ps" ] || python3 "$here/make_pages.py" "$work" >/dev/null
# The text page as an EPS file: the same drawing inside a bounding box.
{
  printf '%%!PS-Adobe-3.0 EPSF-3.0\n%%%%BoundingBox: 36 36 576 756\n'
  sed -n '2,$p' "$work/text.ps"
} > "$work/text.eps"
ln -sf /dev/null "$work/null.ppm"

peer() { # interpreter arguments...: the peer command for this tree
  local file=$1
  shift
  if [ "$tree" = i386 ]; then
    echo "$bin/gsapi_render 200 $file $*"
  else
    echo "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r200 $* -o /dev/null $file"
  fi
}
peer_name=$([ "$tree" = i386 ] && echo "gsapi ppmraw (i386)" || echo "gs ppmraw")

row() { # measure peer-name ours-command peer-command
  python3 "$here/../paired.py" --runs "$runs" --tree "$tree" --measure "$1" --peer-name "$2" \
    --ours "$3" --peer "$4" | sed "s/\$/|$cpus/"
}

for page in text.ps image.ps text.eps; do
  case $page in
    text.ps) what="PostScript text page" ;;
    image.ps) what="PostScript image page" ;;
    text.eps) what="EPS text page" ;;
  esac
  ours="$bin/pdffilter render -q -j 1 --no-antialias $work/$page -o $work/null.ppm --dpi 200 --bits 24"
  row "render $what, 200 dpi" "$peer_name -dUseCIEColor" "$ours" \
    "$(peer "$work/$page" -dUseCIEColor)"
  row "render $what, 200 dpi, --no-cie-color" "$peer_name" "$ours --no-cie-color" \
    "$(peer "$work/$page")"
done
