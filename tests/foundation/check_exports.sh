#!/usr/bin/env bash
# Lists the dynamic symbols that the filter library defines and compares them
# with the four entry points, the range load and the interpreter's message.
set -euo pipefail
library=$1
bits=$2 # 32 or 64: the ELF class the tree must build
defined=$(nm -D --defined-only "$library" | awk '{print $3}' | sort)
expected=$(printf '%s\n' fltDeletePage fltInfo fltLastMessage fltLoad fltLoadRange fltSave | sort)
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
