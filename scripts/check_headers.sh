#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Compiles every production header (all but tests/, bench/, fuzz/, examples/)
# on its own, as the only include of an otherwise empty file, so that each
# one brings in what it uses. Names every header that does not compile and
# exits 1 when there is any.
# Environment: CXX (default g++), JOBS (default 4).
set -euo pipefail
cd "$(dirname "$0")/.."
cxx=${CXX:-g++}
jobs=${JOBS:-4}

# Poppler's headers for pdfread/, Python's for python/ (the extension's
# headers include pybind11); Ghostscript's API header lives under
# /usr/include, on the compiler's own path. The flags the build gives every
# file: the 64-bit file offsets.
log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT
# The public headers are included as <pdffilter/...>; the version header is
# made by the build, here from its template with a stand-in version.
mkdir -p "$log/include/pdffilter"
sed 's/@[A-Z_]*MAJOR@/0/; s/@[A-Z_]*MINOR@/0/; s/@[A-Z_]*PATCH@/0/; s/@PROJECT_VERSION@/0.0.0/' \
  include/pdffilter/version.h.in > "$log/include/pdffilter/version.h"
python_include=$(/usr/bin/python3 -c 'import sysconfig; print(sysconfig.get_paths()["include"])')
read -r -a flags <<< "-fsyntax-only -std=c++20 -D_FILE_OFFSET_BITS=64 -I. -Iinclude -I$log/include $(pkg-config --cflags poppler) -isystem $python_include"

if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  all_files=$(git ls-files --cached --others --exclude-standard)
else
  all_files=$(find . -path ./build -prune -o -type f -print | sed 's|^\./||')
fi
headers=$(grep -E '\.(h|hh|hpp)$' <<< "$all_files" | grep -vE '^(tests|bench|fuzz|examples|build)/' || true)
[ -z "$headers" ] && { echo "check_headers: no headers found" >&2; exit 1; }

export cxx log
# Each header's diagnostics go to a file of its own, named after it.
# shellcheck disable=SC2016 # the script is expanded by the inner sh
printf '%s\n' "$headers" | xargs -P "$jobs" -I{} sh -c '
  header=$1
  shift
  out="$log/$(printf %s "$header" | tr / _).txt"
  printf "#include \"%s\"\n" "$header" | "$cxx" "$@" -x c++ - > "$out" 2>&1 || echo "$header" >> "$log/failed"
' sh {} "${flags[@]}"

if [ -s "$log/failed" ]; then
  sort "$log/failed" | while read -r header; do
    echo "check_headers: $header does not compile on its own:"
    head -n 20 "$log/$(printf %s "$header" | tr / _).txt" | sed 's/^/    /'
  done
  echo "check_headers: $(wc -l < "$log/failed") of $(wc -l <<< "$headers") headers do not compile on their own"
  exit 1
fi
echo "check_headers: all $(wc -l <<< "$headers") headers compile on their own"
