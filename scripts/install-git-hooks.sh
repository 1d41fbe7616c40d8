#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Installs a pre-commit hook in this clone that runs clang-format on the
# staged C and C++ files: a file whose staged text is not formatted stops
# the commit, with the command that formats it. `git commit --no-verify`
# commits anyway.
# Usage: scripts/install-git-hooks.sh
set -euo pipefail
cd "$(dirname "$0")/.."
hooks=$(git rev-parse --git-path hooks)
mkdir -p "$hooks"
if [ -e "$hooks/pre-commit" ] && ! grep -q 'pdffilter: clang-format' "$hooks/pre-commit"; then
  echo "install-git-hooks: $hooks/pre-commit exists and is not ours; leaving it" >&2
  exit 1
fi
cat > "$hooks/pre-commit" <<'HOOK'
#!/usr/bin/env bash
# pdffilter: clang-format on the staged C and C++ files.
set -euo pipefail
unformatted=()
while IFS= read -r -d '' file; do
  case "$file" in
    *.c | *.cc | *.cpp | *.h | *.hpp) ;;
    *) continue ;;
  esac
  # The staged text, not the working copy's.
  if ! git show ":$file" | clang-format --assume-filename="$file" --dry-run -Werror > /dev/null 2>&1; then
    unformatted+=("$file")
  fi
done < <(git diff --cached --name-only --diff-filter=ACMR -z)
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "pre-commit: not clang-formatted (clang-format -i FILE, then git add):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
HOOK
chmod +x "$hooks/pre-commit"
echo "install-git-hooks: $hooks/pre-commit runs clang-format on staged files"
