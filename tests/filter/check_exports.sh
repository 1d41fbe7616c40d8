#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Lists the dynamic symbols that the filter library defines and compares them
# with the four entry points and the named extensions of filter/exports.map.
set -euo pipefail
library=$1
bits=$2 # 32 or 64: the ELF class the tree must build
defined=$(nm -D --defined-only "$library" | awk '{print $3}' | sort)
map="$(dirname "$0")/../../filter/exports.map"
expected=$(sed -n 's/^ *\([A-Za-z][A-Za-z0-9]*\);$/\1/p' "$map" | sort)
for entry in fltInfo fltLoad fltSave fltDeletePage; do
  grep -qx "$entry" <<< "$expected" || { echo "$map does not export $entry"; exit 1; }
done
if [ "$defined" != "$expected" ]; then
  echo "exports differ:"; diff <(echo "$expected") <(echo "$defined") || true
  exit 1
fi
description=$(file -L "$library")
echo "$description"
case "$description" in
  *"ELF $bits-bit"*) ;;
  *) echo "expected an ELF $bits-bit library"; exit 1 ;;
esac
# The PDF library is loaded with the reader library, on first use, not with
# the filter library.
if readelf -d "$library" | grep -q 'NEEDED.*libpoppler'; then
  echo "the filter library depends on the PDF library directly"; exit 1
fi
