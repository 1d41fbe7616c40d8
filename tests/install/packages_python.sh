#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# The python3-pdffilter Debian package on this machine: makes the packages
# with cpack from build/release, installs libpdffilter0, python3-pdffilter
# and the pdffilter command that the tests compare with, checks the
# package's fields, runs
# `python3 -c "import pdffilter; print(pdffilter.info('x.pdf'))"` and the
# pytest suite as an unprivileged user with nothing of the trees on any
# path, removes the packages again, and then checks `pip install` into a
# virtual environment (python_package.sh with VENV=1). Needs root and dpkg
# (CI runs it after the tests); it skips otherwise, and it refuses to
# touch a machine where the packages are installed already.
# Usage: tests/install/packages_python.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
source=$PWD
packages=(python3-pdffilter pdffilter libpdffilter0:amd64)
. tests/install/package_machine.sh packages_python

echo "== build and package"
JOBS=${JOBS:-4} bash scripts/build.sh release > "$work/build.log" 2>&1 || { tail -n 40 "$work/build.log"; fail "build failed"; }
(cd build/release && cpack -G DEB -B "$work/debs" > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
python_deb=$(ls "$work"/debs/python3-pdffilter_*_amd64.deb)
runtime_deb=$(ls "$work"/debs/libpdffilter0_*_amd64.deb)
command_deb=$(ls "$work"/debs/pdffilter_*_amd64.deb)
depends=$(dpkg-deb -f "$python_deb" Depends)
for needed in 'libpdffilter0 (= ' python3 python3-numpy; do
  grep -qF "$needed" <<< "$depends" || fail "python3-pdffilter: Depends lacks $needed: $depends"
done
listing=$(dpkg-deb -c "$python_deb")
grep -q './usr/lib/python3/dist-packages/pdffilter/_native' <<< "$listing" ||
  fail "python3-pdffilter: no extension in /usr/lib/python3/dist-packages/pdffilter"

echo "== install and use as nobody"
dpkg -i "$runtime_deb" "$python_deb" "$command_deb" > "$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }
user_dir=$work/user
mkdir -p "$user_dir/python"
cp -r python/tests python/README.md "$user_dir/python/"
cp README.md "$user_dir/"
/usr/bin/python3 -c "from PIL import Image; Image.new('RGB', (40, 20), 'red').save('$user_dir/x.png')"
chown -R nobody:nogroup "$user_dir"
as_nobody() {
  (cd "$user_dir" && env -i PATH=/usr/bin:/bin HOME="$user_dir" TMPDIR="$user_dir" PYTHONDONTWRITEBYTECODE=1 \
    PDFFILTER_COMMAND=/usr/bin/pdffilter \
    setpriv --reuid=nobody --regid=nogroup --clear-groups "$@")
}
as_nobody /usr/bin/python3 -c "import pdffilter; pdffilter.save('x.png', 'x.pdf')"
as_nobody /usr/bin/python3 -c "import pdffilter; print(pdffilter.info('x.pdf'))" | tee "$work/info.out"
grep -q "format='PDF', pages=1" "$work/info.out" || fail "pdffilter.info from the package"
as_nobody /usr/bin/python3 -m pytest -q -p no:cacheprovider python/tests || fail "pytest against the package"
dpkg --purge "${packages[@]}" > /dev/null

echo "== a virtual environment"
VENV=1 bash tests/install/python_package.sh build/release "$source" x86_64-linux-gnu OFF
echo "packages_python: all checks passed"
