#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Installs a built tree into a temporary prefix and uses it as its users do,
# with nothing of the source or build tree on any path:
#   - the layout, versioned SONAMEs, RUNPATHs relative to $ORIGIN, the
#     kernel stand-in's exports;
#   - the public headers as C11 and C++;
#   - three consumers built from the prefix alone: a C program through
#     pkg-config, a C++ project through find_package(pdffilter CONFIG), the
#     example host; their outputs checked by outside readers;
#   - the man page and the bash completion;
#   - every command as an unprivileged user (nobody when run as root) in a
#     folder that user owns, files 0644 under umask 022;
#   - a copy of the installed tree elsewhere, the original moved away.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR MULTIARCH SANITIZE(ON|OFF)
set -euo pipefail
build=$1
source=$2
multiarch=$3
sanitize=$4
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "install_test: $*" >&2; exit 1; }

flags=()
[ "$multiarch" = i386-linux-gnu ] && flags+=(-m32)
[ "$sanitize" = ON ] && flags+=(-fsanitize=address,undefined)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
# Instrumented trees: the interpreter's own reports are not ours (the same
# suppressions as the rendering tests), copied where any user can read them.
if [ "$sanitize" = ON ]; then
  mkdir "$work/sanitizer"
  cp "$source/tests/render/interpreter_leaks.txt" "$source/tests/render/interpreter_suppressions.txt" \
    "$work/sanitizer/"
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}suppressions=$work/sanitizer/interpreter_suppressions.txt"
  export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}use_tls=0:suppressions=$work/sanitizer/interpreter_leaks.txt"
fi
prefix=$work/prefix
libdir=$prefix/lib/$multiarch
cmake --install "$build" --prefix "$prefix" > "$work/install.log"
# Nothing of the trees may help from here on.
unset LD_LIBRARY_PATH PKG_CONFIG_PATH CMAKE_PREFIX_PATH

echo "== layout"
private=$libdir/pdffilter
for file in bin/pdffilter \
  "lib/$multiarch/libpdffilter.so.0" "lib/$multiarch/libqvkrn14n.so.0" \
  "lib/$multiarch/pdffilter/libpdffilter-winapi.so.0" "lib/$multiarch/pdffilter/libpdfreader.so" \
  "lib/$multiarch/pdffilter/libqffax14n.so" "lib/$multiarch/pdffilter/libqfcmp14n.so" \
  "lib/$multiarch/pdffilter/pdffilter-load-worker" \
  "lib/$multiarch/libpdffilter.so" "lib/$multiarch/libqvkrn14n.so" \
  "lib/$multiarch/pkgconfig/pdffilter.pc" "lib/$multiarch/cmake/pdffilter/pdffilterConfig.cmake" \
  "lib/$multiarch/cmake/pdffilter/pdffilterConfigVersion.cmake" \
  include/pdffilter/pdffilter.h include/pdffilter/records.h include/pdffilter/result_codes.h \
  include/pdffilter/format_codes.h include/pdffilter/kernel_services.h include/pdffilter/version.h \
  include/pdffilter/load_range.h include/pdffilter/last_message.h include/pdffilter/coded_save.h include/pdffilter/pages_save.h \
  include/pdffilter/load_limits.h \
  include/pdffilter/update_lock.h include/pdffilter/kernel.h \
  share/man/man1/pdffilter.1.gz share/man/man3/pdffilter.3.gz share/bash-completion/completions/pdffilter \
  share/doc/pdffilter/README.md share/doc/pdffilter/NEWS.md share/doc/pdffilter/LICENSE \
  share/doc/pdffilter/examples/host.c; do
  [ -e "$prefix/$file" ] || fail "not installed: $file"
done
# The public folder holds only what a host links, and their links.
public=$(cd "$libdir" && find . -maxdepth 1 -name '*.so*' | sed 's|^\./||' | sort | tr '\n' ' ')
[ "$public" = "libpdffilter.so libpdffilter.so.0 libpdffilter.so.0.1.0 libqvkrn14n.so libqvkrn14n.so.0 libqvkrn14n.so.0.1.0 " ] ||
  fail "the public library folder holds: $public"
dynamic() { readelf -d "$1" | sed -n "s/.*($2).*\[\(.*\)\]/\1/p"; }
for lib in libpdffilter libqvkrn14n pdffilter/libpdffilter-winapi; do
  [ "$(dynamic "$libdir/$lib.so.0" SONAME)" = "$(basename "$lib").so.0" ] || fail "$lib: SONAME is not $lib.so.0"
done
for lib in libpdffilter.so.0 libqvkrn14n.so.0; do
  [ "$(dynamic "$libdir/$lib" RUNPATH)" = '$ORIGIN:$ORIGIN/pdffilter' ] ||
    fail "$lib: RUNPATH is $(dynamic "$libdir/$lib" RUNPATH)"
done
for lib in libpdffilter-winapi.so.0 libpdfreader.so libqffax14n.so libqfcmp14n.so; do
  [ "$(dynamic "$private/$lib" RUNPATH)" = '$ORIGIN:$ORIGIN/..' ] ||
    fail "$lib: RUNPATH is $(dynamic "$private/$lib" RUNPATH)"
done
[ "$(dynamic "$private/pdffilter-load-worker" RUNPATH)" = '$ORIGIN/..:$ORIGIN' ] ||
  fail "pdffilter-load-worker: RUNPATH is $(dynamic "$private/pdffilter-load-worker" RUNPATH)"
for lib in "$libdir"/*.so.0 "$private"/*.so* "$private/pdffilter-load-worker" "$prefix/bin/pdffilter"; do
  [ -z "$(dynamic "$lib" RPATH)" ] || fail "$lib: has an RPATH"
done
[ "$(dynamic "$prefix/bin/pdffilter" RUNPATH)" = "\$ORIGIN/../lib/$multiarch:\$ORIGIN/../lib/$multiarch/pdffilter" ] ||
  fail "pdffilter: RUNPATH is $(dynamic "$prefix/bin/pdffilter" RUNPATH)"
! grep -rqs -- "$build\|$source" "$prefix/lib/$multiarch/pkgconfig" "$prefix/lib/$multiarch/cmake" ||
  fail "a package file names the build or source tree"

echo "== the kernel stand-in exports its host API only"
nm -D --defined-only "$libdir/libqvkrn14n.so.0" | awk '{ print $3 }' | grep -v '^$' | sort > "$work/exported"
sed -n 's/^ *\(kernel[A-Za-z0-9]*\);$/\1/p' "$source/kernel/exports.map" | sort > "$work/listed"
diff "$work/listed" "$work/exported" || fail "libqvkrn14n.so exports differ from kernel/exports.map"
nm -D --defined-only "$libdir/libpdffilter.so.0" | awk '{ print $3 }' | grep -v '^$' | sort > "$work/exported"
sed -n 's/^ *\([A-Za-z][A-Za-z0-9]*\);$/\1/p' "$source/filter/exports.map" | sort > "$work/listed"
diff "$work/listed" "$work/exported" || fail "libpdffilter.so exports differ from filter/exports.map"

echo "== the installed headers are the public ones only"
extra=$(cd "$prefix/include" && find . -type f | sed 's|^\./||' | sort |
  grep -vxE 'pdffilter/(pdffilter|records|result_codes|format_codes|kernel_services|load_range|last_message|coded_save|pages_save|load_limits|update_lock|kernel|version)\.h' || true)
[ -z "$extra" ] || fail "installed headers beyond the public ones: $extra"
! grep -rqE 'kernelFault|kernelLiveBlocks|kernelOpenHandles|kernelLoadStopAtRow' "$prefix/include" ||
  fail "an installed header declares the kernel stand-in's test hooks"
grep -q "^#define PDFFILTER_VERSION_STRING \"$(sed -n 's/^Version: //p' "$libdir/pkgconfig/pdffilter.pc")\"" \
  "$prefix/include/pdffilter/version.h" || fail "version.h does not carry the package version"

echo "== public headers as C11, C99 and C++"
printf '#include <pdffilter/pdffilter.h>\n#include <pdffilter/kernel.h>\nint main(void) { return kFormatPdf == 146 && kRowConversionGray == 1 && PDFFILTER_RESULT_OK == 1 && PDFFILTER_VERSION_MAJOR >= 0 ? 0 : 1; }\n' > "$work/headers.c"
gcc "${flags[@]}" -std=c11 -Wall -Wextra -pedantic-errors -Werror -I"$prefix/include" \
  -c "$work/headers.c" -o "$work/headers-c.o"
# C99 as well, pedantic: the bitmap's anonymous unions are marked as the
# compiler's extension there.
gcc "${flags[@]}" -std=c99 -Wall -Wextra -pedantic-errors -Werror -I"$prefix/include" \
  -c "$work/headers.c" -o "$work/headers-c99.o"
g++ "${flags[@]}" -std=c++17 -Wall -Wextra -pedantic-errors -Werror -I"$prefix/include" \
  -x c++ -c "$work/headers.c" -o "$work/headers-cxx.o"

echo "== consumer 1: C through pkg-config"
export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$(pkg-config --modversion pdffilter)" = "$(sed -n 's/^Version: //p' "$libdir/pkgconfig/pdffilter.pc")" ]
# shellcheck disable=SC2046
gcc "${flags[@]}" -std=c11 -Wall -Wextra -Werror -o "$work/pkgconfig-consumer" \
  "$here/consumers/pkgconfig_consumer.c" $(pkg-config --cflags --libs pdffilter) -Wl,-rpath,"$libdir"
(cd "$work" && ./pkgconfig-consumer fax.pdf)
qpdf --check "$work/fax.pdf" > "$work/qpdf.txt" || fail "qpdf --check fax.pdf: $(cat "$work/qpdf.txt")"
pdfinfo "$work/fax.pdf" | grep -q '^Page size: *64 x 48 pts' || fail "fax.pdf: not a 64 x 48 page"

echo "== consumer 2: C++ through find_package(pdffilter CONFIG)"
cmake -S "$here/consumers/cmake_consumer" -B "$work/cmake-consumer" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="${flags[*]}" > "$work/cmake-consumer.log" ||
  { cat "$work/cmake-consumer.log"; fail "the CMake consumer does not configure"; }
ninja -C "$work/cmake-consumer" > "$work/cmake-consumer-build.log" ||
  { cat "$work/cmake-consumer-build.log"; fail "the CMake consumer does not build"; }
"$work/cmake-consumer/cmake-consumer" "$work/fax.pdf" | tee "$work/described.txt"
grep -qx 'page 1 of 1: 64 x 48, format PDF' "$work/described.txt" || fail "fltInfo through the CMake consumer"

echo "== consumer 3: the example host"
gcc "${flags[@]}" -std=c11 -Wall -Wextra -pedantic-errors -Werror -o "$work/example-host" \
  "$source/examples/host.c" $(pkg-config --cflags --libs pdffilter) -Wl,-rpath,"$libdir"
(cd "$work" && ./example-host example.pdf example.png)
qpdf --check "$work/example.pdf" > "$work/qpdf.txt" || fail "qpdf --check example.pdf"
python3 "$here/png_size.py" "$work/example.png" 200 100 || fail "example.png is not 200 x 100"

echo "== man pages and completion"
for page in man1/pdffilter.1.gz man3/pdffilter.3.gz; do
  warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/$page" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || fail "$page: $warnings"
done
MANWIDTH=200 man -l "$prefix/share/man/man1/pdffilter.1.gz" 2>/dev/null > "$work/man1.txt"
grep -q -- '--compress' "$work/man1.txt" || fail "the man page has no save options"
for section in EXAMPLES 'EXIT STATUS' ENVIRONMENT FILES; do
  grep -qx "$section" "$work/man1.txt" || fail "pdffilter(1) has no $section section"
done
grep -q 'pdffilter save scan1.tif' "$work/man1.txt" || fail "pdffilter(1) shows no example"
# pdffilter(3) names every field of the four request records, as the
# installed header declares them.
MANWIDTH=200 man -l "$prefix/share/man/man3/pdffilter.3.gz" 2>/dev/null > "$work/man3.txt"
for record in FileInfoRequest LoadRequest SaveRequest DeleteRequest; do
  fields=$(sed -n "/^struct $record {/,/^};/p" "$prefix/include/pdffilter/records.h" |
    sed 's|//.*||' | grep -v 'uint8_t kernel[0-9a-f]*\[' | sed -n 's/.*[ *]\([A-Za-z0-9]*\)\(\[[0-9]*\]\)\?;.*/\1/p')
  [ -n "$fields" ] || fail "no fields of $record in records.h"
  grep -q "struct $record" "$work/man3.txt" || fail "pdffilter(3) has no $record"
  for field in $fields; do
    grep -qE "[ *]$field(\[[0-9]+\])?  \(\+0x" "$work/man3.txt" || fail "pdffilter(3) does not name $record.$field"
  done
done
grep -q 'fltSave(request)' "$work/man3.txt" || fail "pdffilter(3) has no example program"
PATH=$prefix/bin:$PATH bash -c '
  source "$1"
  COMP_WORDS=(pdffilter save --comp); COMP_CWORD=2; _pdffilter
  [ "${COMPREPLY[*]}" = --compress ] || { echo "completion of save --comp: ${COMPREPLY[*]}"; exit 1; }
  COMP_WORDS=(pdffilter ren); COMP_CWORD=1; _pdffilter
  [ "${COMPREPLY[*]}" = render ] || { echo "completion of ren: ${COMPREPLY[*]}"; exit 1; }
' completion "$prefix/share/bash-completion/completions/pdffilter" || fail "bash completion"

echo "== every command as an unprivileged user"
user_dir=$work/user
mkdir "$user_dir"
# The steps from a copy: the source tree may lie where the user cannot read.
cp "$here/user_steps.sh" "$work/user_steps.sh"
if [ "$(id -u)" -eq 0 ]; then
  chown nobody:nogroup "$user_dir"
  setpriv --reuid=nobody --regid=nogroup --clear-groups bash "$work/user_steps.sh" "$prefix" "$user_dir"
  [ "$(stat -c %U "$user_dir/doc.pdf")" = nobody ] || fail "doc.pdf was not made by nobody"
else
  bash "$work/user_steps.sh" "$prefix" "$user_dir"
fi

echo "== a copied install tree, the original moved away"
cp -a "$prefix" "$work/copy"
mv "$prefix" "$work/moved-away"
mkdir "$work/copied-run"
(
  cd "$work/copied-run"
  "$work/copy/bin/pdffilter" --version
  "$work/copy/bin/pdffilter" save "$user_dir/picture.ppm" -o copy.pdf --compress g4 --bits 1
  "$work/copy/bin/pdffilter" render copy.pdf --dpi 72 -o copy.png
  "$work/copy/bin/pdffilter" info copy.pdf
)
qpdf --check "$work/copied-run/copy.pdf" > /dev/null || fail "qpdf --check copy.pdf"
[ "$(PKG_CONFIG_PATH=$work/copy/lib/$multiarch/pkgconfig pkg-config --variable=libdir pdffilter)" -ef "$work/copy/lib/$multiarch" ] ||
  fail "pdffilter.pc of the copy does not point into the copy"
echo "install_test: all checks passed"
