#!/usr/bin/env bash
# Lists the dynamic symbols that the filter library defines and compares them
# with the four entry points.
set -euo pipefail
library=$1
defined=$(nm -D --defined-only "$library" | awk '{print $3}' | sort)
expected=$(printf '%s\n' fltDeletePage fltInfo fltLoad fltSave | sort)
if [ "$defined" != "$expected" ]; then
  echo "exports differ:"; diff <(echo "$expected") <(echo "$defined") || true
  exit 1
fi
file -L "$library"
