#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Checks every C++ file of the tree against .clang-format without changing
# it; names each file that clang-format would change and exits 1 when there
# is any. `clang-format -i FILE` mends one.
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format}

if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  all_files=$(git ls-files --cached --others --exclude-standard)
else
  all_files=$(find . -path ./build -prune -o -type f -print | sed 's|^\./||')
fi
sources=$(grep -E '\.(h|hh|hpp|c|cc|cpp|cxx|inc)$' <<< "$all_files" | grep -vE '^build/' || true)
[ -z "$sources" ] && { echo "check_format: no C++ files found" >&2; exit 1; }

drifts=()
while IFS= read -r file; do
  [ -f "$file" ] || continue
  if ! "$clang_format" --dry-run --Werror "$file" > /dev/null 2>&1; then
    drifts+=("$file")
  fi
done <<< "$sources"

if [ ${#drifts[@]} -gt 0 ]; then
  for file in "${drifts[@]}"; do
    echo "check_format: $file differs from its clang-format form:"
    "$clang_format" --dry-run "$file" 2>&1 | head -n 12 | sed 's/^/    /'
  done
  echo "check_format: ${#drifts[@]} file(s) need clang-format -i"
  exit 1
fi
echo "check_format: all $(wc -l <<< "$sources") C++ files match .clang-format"
