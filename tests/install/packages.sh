#!/usr/bin/env bash
# The Debian packages on this machine: makes them with cpack from the
# uninstrumented trees (build/release for amd64, build/i386 for i386),
# installs the amd64 packages and the i386 runtime package beside them,
# checks that the command works and a consumer builds against the
# development package with no build tree on any path, and removes them all
# again. Needs root and dpkg (CI runs it after the tests); it skips
# otherwise, and it refuses to touch a machine where the packages are
# installed already.
# Usage: tests/install/packages.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
source=$PWD
if [ "$(id -u)" -ne 0 ] || ! command -v dpkg > /dev/null || ! command -v cpack > /dev/null; then
  echo "packages: skipped (needs root, dpkg and cpack)"
  exit 0
fi
packages=(libpdffilter0:amd64 pdffilter:amd64 libpdffilter-dev:amd64 libpdffilter0:i386)
for package in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q installed; then
    echo "packages: $package is installed already; not touching this machine" >&2
    exit 1
  fi
done
fail() { echo "packages: $*" >&2; exit 1; }

work=$(mktemp -d)
cleanup() {
  dpkg --purge "${packages[@]}" > /dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"

echo "== build and package"
JOBS=${JOBS:-4} bash scripts/build.sh release i386 > "$work/build.log" 2>&1 ||
  { tail -n 40 "$work/build.log"; fail "build failed"; }
for tree in release i386; do
  (cd "build/$tree" && cpack -G DEB -B "$work/$tree" > "$work/cpack-$tree.log" 2>&1) ||
    { cat "$work/cpack-$tree.log"; fail "cpack failed in build/$tree"; }
done
ls "$work"/release/*.deb "$work"/i386/*.deb | xargs -n 1 basename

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
dpkg -i "$runtime64" "$runtime32" "$command64" "$dev64" > "$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; fail "dpkg -i failed"; }
for arch in x86_64-linux-gnu i386-linux-gnu; do
  [ -e "/usr/lib/$arch/libpdffilter.so.0" ] || fail "no /usr/lib/$arch/libpdffilter.so.0"
  [ -e "/usr/lib/$arch/libqvkrn14n.so.0" ] || fail "no /usr/lib/$arch/libqvkrn14n.so.0"
done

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
dpkg -L pdffilter | grep -qx /usr/share/man/man1/pdffilter.1 || fail "pdffilter has no man page"
dpkg -L pdffilter | grep -qx /usr/share/bash-completion/completions/pdffilter || fail "pdffilter has no completion"
# The development package: a C consumer through pkg-config, no rpath.
"${clean_env[@]}" bash -c 'gcc -std=c11 -Wall -Wextra -Werror -o consumer "$1" $(pkg-config --cflags --libs pdffilter)' \
  consumer "$source/tests/install/consumers/pkgconfig_consumer.c"
"${clean_env[@]}" ./consumer fax.pdf
qpdf --check fax.pdf > /dev/null || fail "qpdf --check fax.pdf"
# The i386 runtime package: the example host, 32-bit, linked against it.
"${clean_env[@]}" gcc -m32 -std=c11 -Wall -Wextra -Werror -I/usr/include/pdffilter -o example-host32 \
  "$source/examples/host.c" /usr/lib/i386-linux-gnu/libpdffilter.so.0 /usr/lib/i386-linux-gnu/libqvkrn14n.so.0
"${clean_env[@]}" ./example-host32 example.pdf example.png
file example-host32 | grep -q 'ELF 32-bit' || fail "example-host32 is not 32-bit"
qpdf --check example.pdf > /dev/null || fail "qpdf --check example.pdf (i386)"
python3 "$source/tests/install/png_size.py" example.png 200 100 || fail "example.png (i386)"
# The i386 command (its package cannot stand beside the amd64 one, which
# owns /usr/bin/pdffilter): unpacked, it runs on the installed i386 runtime.
command32=$(ls "$work"/i386/pdffilter_*_i386.deb)
dpkg-deb -x "$command32" "$work/command32"
file "$work/command32/usr/bin/pdffilter" | grep -q 'ELF 32-bit' || fail "the i386 command is not 32-bit"
"${clean_env[@]}" "$work/command32/usr/bin/pdffilter" --version | grep -q '^pdffilter ' ||
  fail "the i386 command does not run"
"${clean_env[@]}" "$work/command32/usr/bin/pdffilter" info page.pdf > /dev/null ||
  fail "the i386 command cannot read page.pdf"
cd "$source"

echo "== remove"
dpkg -r "${packages[@]}" > "$work/dpkg-r.log" 2>&1 || { cat "$work/dpkg-r.log"; fail "dpkg -r failed"; }
left=$(ls -d /usr/bin/pdffilter /usr/include/pdffilter /usr/lib/*/libpdffilter* /usr/lib/*/libqvkrn14n* \
  /usr/lib/*/libwinapi* /usr/lib/*/libpdfreader* /usr/lib/*/libqf*14n* /usr/lib/*/pkgconfig/pdffilter.pc \
  /usr/lib/*/cmake/pdffilter /usr/share/man/man1/pdffilter.1* \
  /usr/share/bash-completion/completions/pdffilter 2> /dev/null || true)
[ -z "$left" ] || fail "left after dpkg -r: $left"
dpkg --purge "${packages[@]}" > /dev/null 2>&1
echo "packages: all checks passed"
