#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Does what README.md tells a new user, as an ordinary user (nobody when run
# as root) with a home folder of its own: builds and installs from a copy of
# the source into ~/.local, sets PATH, MANPATH and the completion, runs every
# example, and builds the README's C program and the example host against
# the prefix. Every command comes from the README's own blocks: a sh block
# runs as it stands, a c block is saved under the name its "file:" comment
# gives; the block marked as run by tests/install/packages.sh is left to it.
# Usage: tests/install/readme_test.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
source=$PWD
fail() { echo "readme_test: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
home=$work/home
mkdir -p "$home/pdffilter" "$home/try"
# The user's own copy of the source, as a clone would give it.
git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$home/pdffilter"

# The README's blocks as one script: those before "## Examples" in the
# source folder, the others in a folder with files to try them on.
python3 - "$source/README.md" "$work/steps.sh" "$home/try" <<'PY'
import re, sys
readme, steps, folder = sys.argv[1:4]
text = open(readme, encoding='utf-8').read()
out = ['set -euo pipefail', 'set -x', 'cd "$HOME/pdffilter"']
marker = None
in_examples = False
for part in re.split(r'(^```[a-z]*\n.*?^```\n|^<!-- [^\n]*? -->\n|^## [^\n]*\n)', text, flags=re.S | re.M):
    if part.startswith('## '):
        if part.startswith('## Examples') and not in_examples:
            in_examples = True
            out.append('bash "$MAKE_INPUTS"')
            out.append('cd "%s"' % folder)
        continue
    if part.startswith('<!-- '):
        marker = part.strip()[5:-4].strip()
        continue
    block = re.match(r'```([a-z]*)\n(.*)```\n', part, flags=re.S)
    if not block:
        if part.strip():
            marker = None
        continue
    kind, body = block.groups()
    if marker == 'run by tests/install/packages.sh':
        pass
    elif kind == 'c':
        name = re.match(r'file: (\S+)', marker or '')
        if not name:
            sys.exit('readme_test: a c block without a file: comment')
        out.append("cat > %s <<'README_C'\n%sREADME_C" % (name.group(1), body))
    elif kind == 'sh':
        out.append(body.rstrip('\n'))
    marker = None
# What the README says the PATH, MANPATH and completion lines give.
out += [
    'set +x',
    '[ "$(command -v pdffilter)" = "$HOME/.local/bin/pdffilter" ]',
    'case "$(man -w pdffilter)" in "$HOME"/.local/share/man/man1/pdffilter.1*) ;; *) exit 1 ;; esac',
    'case "$(man -w 3 pdffilter)" in "$HOME"/.local/share/man/man3/pdffilter.3*) ;; *) exit 1 ;; esac',
    'MANWIDTH=80 man pdffilter > pdffilter.1.txt 2> /dev/null',
    'grep -q "^EXAMPLES" pdffilter.1.txt',
    'complete -p pdffilter | grep -q _pdffilter',
    'echo "readme steps: PATH, MANPATH and completion as the README says"',
]
open(steps, 'w', encoding='utf-8').write('\n'.join(out) + '\n')
PY
grep -q 'cmake --install' "$work/steps.sh" || fail "no install step found in README.md"

# Files to try the examples on, made with the command just installed: a
# two-page PostScript letter and scans of it in the kinds the examples use.
cat > "$work/make_inputs.sh" <<'INPUTS'
set -euo pipefail
cd "$HOME/try"
cat > letter.ps <<'PS'
%!PS-Adobe-3.0
%%Title: A letter
%%Pages: 2
%%BoundingBox: 0 0 612 792
%%EndComments
%%Page: 1 1
/Helvetica findfont 36 scalefont setfont 72 700 moveto (First page) show
0.2 0.4 0.8 setrgbcolor 72 300 468 300 rectfill showpage
%%Page: 2 2
/Helvetica findfont 36 scalefont setfont 72 700 moveto (Second page) show showpage
%%EOF
PS
pdffilter=$HOME/.local/bin/pdffilter
"$pdffilter" -q render letter.ps --page 1 --dpi 50 -o scan-1.png
"$pdffilter" -q render letter.ps --page 2 --dpi 100 --mono --format tiff -o scan-2.tif
"$pdffilter" -q render letter.ps --page 1 --dpi 50 --format jpeg -o scan-3.jpg
"$pdffilter" -q render letter.ps --page 2 --dpi 30 -o cover.png
INPUTS

chmod -R a+rX "$work"
run=(env -i PATH=/usr/bin:/bin HOME="$home" TMPDIR="$home" MAKE_INPUTS="$work/make_inputs.sh"
  JOBS="${JOBS:-4}" LANG=C.UTF-8 bash "$work/steps.sh")
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody:nogroup "$home"
  setpriv --reuid=nobody --regid=nogroup --clear-groups "${run[@]}" > "$work/log" 2>&1 ||
    { tail -n 60 "$work/log"; fail "a README step failed"; }
else
  "${run[@]}" > "$work/log" 2>&1 || { tail -n 60 "$work/log"; fail "a README step failed"; }
fi

# What the steps left behind, checked by outside readers.
try=$home/try
qpdf --check "$try/scans.pdf" > /dev/null || fail "qpdf --check scans.pdf"
[ "$(pdfinfo "$try/scans.pdf" | sed -n 's/^Pages: *//p')" = 3 ] || fail "scans.pdf does not have 3 pages"
pdfinfo -upw 'correct horse' "$try/private.pdf" | grep -q '^Encrypted: *yes' || fail "private.pdf is not encrypted"
for file in first.png page-2.png page-3.png gray-01.png gray-04.png private.png example.png; do
  [ -s "$try/$file" ] || fail "$file was not made"
done
grep -q 'scans.pdf: success, 3 pages' "$work/log" || fail "describe.c did not describe scans.pdf"
grep -q '"schemaVersion"' "$work/log" || fail "dsc printed no JSON"
grep -q 'complete, nothing to repair' "$work/log" || fail "repair did not find scans.pdf whole"
grep -q 'readme steps: PATH, MANPATH and completion as the README says' "$work/log" ||
  fail "PATH, MANPATH or the completion are not as the README says"
echo "readme_test: every README step ran as $( [ "$(id -u)" -eq 0 ] && echo nobody || id -un)"
