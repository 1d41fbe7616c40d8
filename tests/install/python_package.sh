#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# The Python package as its users have it, with nothing of the build tree
# on any path:
#   - installed with the rest into a temporary prefix: the extension's run
#     path relative to $ORIGIN, and the whole pytest suite against it as an
#     unprivileged user (nobody when run as root);
#   - with VENV=1 also `pip install --no-build-isolation` of the source tree
#     into a virtual environment (which builds the project again, so CI
#     asks for it once): the import and a page described, rendered and
#     saved from there, as that user.
# Usage: python_package.sh BUILD_DIR SOURCE_DIR MULTIARCH SANITIZE(ON|OFF)
set -euo pipefail
build=$1
source=$2
multiarch=$3
sanitize=$4
fail() { echo "python_package: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > "$work/install.log"
unset LD_LIBRARY_PATH PYTHONPATH PDFFILTER_COMMAND
package=$prefix/lib/python3/dist-packages
module=$(ls "$package"/pdffilter/_native*.so)
for file in __init__.py batch.py py.typed _native.pyi; do
  [ -e "$package/pdffilter/$file" ] || fail "not installed: pdffilter/$file"
done
runpath=$(readelf -d "$module" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
[ "$runpath" = "\$ORIGIN/../../../$multiarch:\$ORIGIN/../../../$multiarch/pdffilter" ] ||
  fail "the extension's RUNPATH is $runpath"

# The tests and their run folder belong to the user who runs them.
user_dir=$work/user
mkdir -p "$user_dir/python"
cp -r "$source/python/tests" "$source/python/README.md" "$user_dir/python/"
cp "$source/README.md" "$user_dir/"
environment=(PYTHONPATH="$package" PDFFILTER_COMMAND="$prefix/bin/pdffilter" PYTHONDONTWRITEBYTECODE=1
  HOME="$user_dir" TMPDIR="$user_dir")
if [ "$sanitize" = ON ]; then
  environment+=(LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libstdc++.so)"
    ASAN_OPTIONS=detect_leaks=0)
fi
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody:nogroup "$user_dir"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi

echo "== import and describe from the prefix"
/usr/bin/python3 -c "from PIL import Image; Image.new('RGB', (40, 20), 'red').save('$user_dir/x.png')"
ASAN_OPTIONS=detect_leaks=0 "$prefix/bin/pdffilter" -q save "$user_dir/x.png" -o "$user_dir/x.pdf"
chown -R --reference="$user_dir" "$user_dir"
(cd "$user_dir" && env "${environment[@]}" "${as_user[@]}" /usr/bin/python3 -c \
  "import pdffilter; print(pdffilter.info('x.pdf'))") | grep -q "format='PDF', pages=1" ||
  fail "pdffilter.info from the prefix"

echo "== the pytest suite against the prefix"
(cd "$user_dir" && env "${environment[@]}" "${as_user[@]}" /usr/bin/python3 -m pytest -q -p no:cacheprovider \
  python/tests) || fail "the pytest suite against the installed package"

if [ "${VENV:-0}" = 1 ]; then
  echo "== pip install into a virtual environment"
  /usr/bin/python3 -m venv --system-site-packages "$work/env"
  copy=$work/source
  mkdir -p "$copy"
  (cd "$source" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$copy")
  "$work/env/bin/pip" install -q --no-build-isolation "$copy" > "$work/pip.log" 2>&1 ||
    { tail -n 30 "$work/pip.log"; fail "pip install"; }
  (cd "$user_dir" && env -i PATH=/usr/bin:/bin HOME="$user_dir" "${as_user[@]}" "$work/env/bin/python" -c "
import numpy, pdffilter
print(pdffilter.info('x.pdf'))
page = next(pdffilter.render('x.pdf', dpi=72))
pdffilter.save(numpy.asarray(page), 'again.pdf')
assert pdffilter.pages('again.pdf') == 1
print(pdffilter.__file__)
") | tee "$work/venv.out" | grep -q "format='PDF'" || fail "pdffilter from the virtual environment"
  grep -q "$work/env/lib" "$work/venv.out" || fail "the virtual environment's package was not the one imported"
fi
echo "python_package: all checks passed"
