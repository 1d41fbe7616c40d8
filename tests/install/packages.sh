#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# The Debian packages on this machine: makes them with cpack from the
# uninstrumented trees (build/release for amd64, build/i386 for i386), runs
# lintian on every package of both architectures (an error or a warning
# fails), installs the amd64 packages with the README's own command and the
# i386 runtime package and the debug symbols beside them,
# checks that the command works and a consumer builds against the
# development package with no build tree on any path, and removes them all
# again. Needs root and dpkg (CI runs it after the tests); it skips
# otherwise, and it refuses to touch a machine where the packages are
# installed already.
# Usage: tests/install/packages.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
source=$PWD
packages=(libpdffilter0:amd64 pdffilter:amd64 libpdffilter-dev:amd64 libpdffilter0:i386
  libpdffilter0-dbgsym:amd64 pdffilter-dbgsym:amd64)
. tests/install/package_machine.sh packages

echo "== build and package"
JOBS=${JOBS:-4} bash scripts/build.sh release i386 > "$work/build.log" 2>&1 ||
  { tail -n 40 "$work/build.log"; fail "build failed"; }
for tree in release i386; do
  (cd "build/$tree" && cpack -G DEB -B "$work/$tree" > "$work/cpack-$tree.log" 2>&1) ||
    { cat "$work/cpack-$tree.log"; fail "cpack failed in build/$tree"; }
done
ls "$work"/release/*.deb "$work"/release/*.ddeb "$work"/i386/*.deb "$work"/i386/*.ddeb | xargs -n 1 basename

echo "== lintian"
# As an ordinary user: lintian warns when it runs as root. From the scratch
# folder, which that user may enter where the checkout may not be.
lintian_run=(env --chdir="$work" HOME="$work" lintian --tag-display-limit 0 --fail-on error,warning)
[ "$(id -u)" -eq 0 ] && lintian_run=(setpriv --reuid=nobody --regid=nogroup --clear-groups "${lintian_run[@]}")
for tree in release i386; do
  "${lintian_run[@]}" "$work/$tree"/*.deb "$work/$tree"/*.ddeb > "$work/lintian-$tree.txt" 2>&1 ||
    { cat "$work/lintian-$tree.txt"; fail "lintian: errors or warnings in the $tree packages"; }
  echo "lintian ($tree): $(grep -c '^E:' "$work/lintian-$tree.txt" || true) errors," \
    "$(grep -c '^W:' "$work/lintian-$tree.txt" || true) warnings," \
    "$(grep -c '^O:' "$work/lintian-$tree.txt" || true) overridden"
done

field() { dpkg-deb -f "$1" "$2"; }
runtime64=$(ls "$work"/release/libpdffilter0_*_amd64.deb)
runtime32=$(ls "$work"/i386/libpdffilter0_*_i386.deb)
command64=$(ls "$work"/release/pdffilter_*_amd64.deb)
dev64=$(ls "$work"/release/libpdffilter-dev_*_amd64.deb)
for deb in "$runtime64" "$runtime32"; do
  [ "$(field "$deb" Multi-Arch)" = same ] || fail "$(basename "$deb"): not Multi-Arch: same"
  depends=$(field "$deb" Depends)
  for needed in libgs10 libpoppler libtiff6 libjpeg62-turbo libpng16-16 libnettle8; do
    grep -q "$needed" <<< "$depends" || fail "$(basename "$deb"): Depends lacks $needed: $depends"
  done
  ! grep -q asan <<< "$depends" || fail "$(basename "$deb"): an instrumented build"
done
grep -q 'libpdffilter0 (= ' <<< "$(field "$command64" Depends)" || fail "pdffilter does not depend on libpdffilter0"
grep -q 'libpdffilter0 (= ' <<< "$(field "$dev64" Depends)" || fail "libpdffilter-dev does not depend on libpdffilter0"

echo "== install"
# The README's command, in the folder of the packages (as root here).
readme_install=$(awk '/<!-- run by tests\/install\/packages.sh -->/ { marked = 1; next }
  marked && /^```sh/ { inside = 1; next } inside && /^```/ { exit } inside { print }' README.md)
grep -q 'apt install' <<< "$readme_install" || fail "README.md has no install command for the packages"
(cd "$work/release" && sudo() { "$@"; } && export DEBIAN_FRONTEND=noninteractive &&
  eval "${readme_install/apt install/apt-get install -y -q}") > "$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "the README's install command failed"; }
dpkg -i "$runtime32" "$dev64" "$work"/release/libpdffilter0-dbgsym_*.ddeb \
  "$work"/release/pdffilter-dbgsym_*.ddeb > "$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; fail "dpkg -i failed"; }
for arch in x86_64-linux-gnu i386-linux-gnu; do
  for lib in libpdffilter.so.0 libqvkrn14n.so.0 pdffilter/libpdfreader.so pdffilter/libpdffilter-winapi.so.0 \
    pdffilter/libqffax14n.so pdffilter/libqfcmp14n.so pdffilter/pdffilter-load-worker; do
    [ -e "/usr/lib/$arch/$lib" ] || fail "no /usr/lib/$arch/$lib"
  done
done
# Stripped binaries, their debug symbols found by build id.
for binary in /usr/bin/pdffilter /usr/lib/x86_64-linux-gnu/libpdffilter.so.0; do
  ! file -L "$binary" | grep -q 'not stripped' || fail "$binary is not stripped"
  id=$(readelf -n "$binary" | sed -n 's/.*Build ID: *//p')
  [ -e "/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ] || fail "no debug symbols for $binary"
done
[ "$(pkg-config --variable=libdir pdffilter)" = /usr/lib/x86_64-linux-gnu ] ||
  fail "pdffilter.pc: libdir is $(pkg-config --variable=libdir pdffilter)"
[ "$(pkg-config --cflags --libs pdffilter | xargs)" = "-lpdffilter -lqvkrn14n" ] ||
  fail "pdffilter.pc: $(pkg-config --cflags --libs pdffilter)"
man -w pdffilter > /dev/null 2>&1 || [ -e /usr/share/man/man1/pdffilter.1.gz ] || fail "no pdffilter(1)"

echo "== use, with nothing of the trees on any path"
clean_env=(env -i PATH=/usr/bin:/bin HOME="$work" TMPDIR="$work")
mkdir "$work/use"
cd "$work/use"
"${clean_env[@]}" pdffilter --version
python3 -c "open('picture.ppm','wb').write(b'P6\n60 40\n255\n' + bytes(range(256)) * 28 + bytes(32))"
"${clean_env[@]}" pdffilter save picture.ppm -o page.pdf --points
"${clean_env[@]}" pdffilter save picture.ppm -o page.pdf --append --compress g4 --bits 1
"${clean_env[@]}" pdffilter render page.pdf --page 2 --dpi 72 -o page2.png
"${clean_env[@]}" pdffilter info page.pdf
qpdf --check page.pdf > /dev/null || fail "qpdf --check page.pdf"
# (the page may be filtered out on installation in minimal images, so the
# package's own list is looked at)
dpkg -L pdffilter | grep -qx /usr/share/man/man1/pdffilter.1.gz || fail "pdffilter has no man page"
dpkg -L libpdffilter-dev | grep -qx /usr/share/man/man3/pdffilter.3.gz || fail "libpdffilter-dev has no pdffilter(3)"
[ ! -e /usr/share/man/man1/pdffilter.1.gz ] ||
  zcat /usr/share/man/man1/pdffilter.1.gz | grep -q '^\.SH EXAMPLES' || fail "pdffilter(1) has no EXAMPLES"
dpkg -L pdffilter | grep -qx /usr/share/bash-completion/completions/pdffilter || fail "pdffilter has no completion"
# The development package: a C consumer through pkg-config, no rpath.
"${clean_env[@]}" bash -c 'gcc -std=c11 -Wall -Wextra -Werror -o consumer "$1" $(pkg-config --cflags --libs pdffilter)' \
  consumer "$source/tests/install/consumers/pkgconfig_consumer.c"
"${clean_env[@]}" ./consumer fax.pdf
qpdf --check fax.pdf > /dev/null || fail "qpdf --check fax.pdf"
# The i386 runtime package: the example host, 32-bit, linked against it.
"${clean_env[@]}" gcc -m32 -std=c11 -Wall -Wextra -Werror -I/usr/include/pdffilter -o example-host32 \
  "$source/examples/host.c" /usr/lib/i386-linux-gnu/libpdffilter.so.0 /usr/lib/i386-linux-gnu/libqvkrn14n.so.0 \
  -Wl,-rpath-link,/usr/lib/i386-linux-gnu/pdffilter
"${clean_env[@]}" ./example-host32 example.pdf example.png
file example-host32 | grep -q 'ELF 32-bit' || fail "example-host32 is not 32-bit"
qpdf --check example.pdf > /dev/null || fail "qpdf --check example.pdf (i386)"
python3 "$source/tests/install/png_size.py" example.png 200 100 || fail "example.png (i386)"
# The i386 command (its package cannot stand beside the amd64 one, which
# owns /usr/bin/pdffilter): unpacked, it runs on the installed i386 runtime.
# Installed, its run path names the runtime's private folder (the Win32
# layer, which the command's own file lock uses); unpacked elsewhere, that
# folder is given on the library path.
command32=$(ls "$work"/i386/pdffilter_*_i386.deb)
dpkg-deb -x "$command32" "$work/command32"
file "$work/command32/usr/bin/pdffilter" | grep -q 'ELF 32-bit' || fail "the i386 command is not 32-bit"
readelf -d "$work/command32/usr/bin/pdffilter" | grep -q 'RUNPATH.*\$ORIGIN/../lib/i386-linux-gnu/pdffilter' ||
  fail "the i386 command's run path does not name the private folder"
run32=("${clean_env[@]}" LD_LIBRARY_PATH=/usr/lib/i386-linux-gnu/pdffilter "$work/command32/usr/bin/pdffilter")
"${run32[@]}" --version | grep -q '^pdffilter ' || fail "the i386 command does not run"
"${run32[@]}" info page.pdf > /dev/null ||
  fail "the i386 command cannot read page.pdf"
cd "$source"

echo "== remove"
dpkg -r "${packages[@]}" > "$work/dpkg-r.log" 2>&1 || { cat "$work/dpkg-r.log"; fail "dpkg -r failed"; }
left=$(ls -d /usr/bin/pdffilter /usr/include/pdffilter /usr/lib/*/libpdffilter* /usr/lib/*/libqvkrn14n* \
  /usr/lib/*/pdffilter /usr/lib/*/pkgconfig/pdffilter.pc /usr/share/doc/pdffilter /usr/share/doc/libpdffilter* \
  /usr/lib/*/cmake/pdffilter /usr/share/man/man1/pdffilter.1* /usr/share/man/man3/pdffilter.3* \
  /usr/share/bash-completion/completions/pdffilter 2> /dev/null || true)
[ -z "$left" ] || fail "left after dpkg -r: $left"
dpkg --purge "${packages[@]}" > /dev/null 2>&1
echo "packages: all checks passed"
