#!/usr/bin/env bash
# The licence line at the top of every source file:
#   SPDX-License-Identifier: AGPL-3.0-or-later
# as the file's kind writes a comment, after a "#!" line when there is one.
# Without arguments adds it to each tracked source file that lacks it; with
# --check only names those files and exits 1 when there is any (CI).
# Usage: scripts/spdx.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
licence='SPDX-License-Identifier: AGPL-3.0-or-later'
check=false
[ "${1:-}" = --check ] && check=true

# The comment that carries the line in each kind of file.
comment_for() {
  case "$1" in
    *.c | *.h.in) echo "/* $licence */" ;;
    *.h | *.hpp | *.cc | *.cpp) echo "// $licence" ;;
    *.sh | *.py | *.cmake | *.cmake.in | */CMakeLists.txt | CMakeLists.txt | *.bash-completion) echo "# $licence" ;;
    *) return 1 ;;
  esac
}

missing=()
while IFS= read -r -d '' file; do
  [ -f "$file" ] && [ ! -L "$file" ] || continue
  comment=$(comment_for "$file") || continue
  # Within the first three lines: after a "#!" line, or a generated file's note.
  if head -n 3 "$file" | grep -qF "$licence"; then
    continue
  fi
  missing+=("$file")
  $check && continue
  if head -n 1 "$file" | grep -q '^#!'; then
    { head -n 1 "$file"; printf '%s\n' "$comment"; tail -n +2 "$file"; } > "$file.spdx"
  else
    { printf '%s\n' "$comment"; cat "$file"; } > "$file.spdx"
  fi
  chmod --reference="$file" "$file.spdx"
  mv "$file.spdx" "$file"
done < <(git ls-files -z)

if $check; then
  if [ ${#missing[@]} -gt 0 ]; then
    echo "spdx: ${#missing[@]} files without the line '$licence' (bash scripts/spdx.sh adds it):" >&2
    printf '  %s\n' "${missing[@]}" >&2
    exit 1
  fi
  echo "spdx: every source file carries its licence line"
else
  echo "spdx: added the licence line to ${#missing[@]} files"
fi
