#!/usr/bin/env bash
# Makes pdffilter(1) from the built command's own texts: help2man turns
# "pdffilter --help" and "--version" into the page, and a COMMANDS section
# adds each command's "pdffilter COMMAND --help" as it is. A command that
# has no help text of its own is described by its line in the top-level
# help only.
# Usage: make_manpage.sh HELP2MAN PROGRAM OUTPUT
set -euo pipefail
help2man=$1
program=$2
output=$3

# The commands: the first word of each indented line in the block that
# follows a "commands:" line of the top-level help.
commands() {
  "$program" --help 2>&1 | awk '
    tolower($0) ~ /^[a-z ]*commands:[ \t]*$/ { inside = 1; next }
    inside && /^[ \t]*$/ { inside = 0 }
    inside && /^[ \t]+[a-z][a-z0-9-]*/ { print $1 }'
}

# A command's own help, when it has one: exit status 0, or a text that
# starts with a usage line.
command_help() {
  local text status=0
  text=$("$program" "$1" --help 2>&1) || status=$?
  if [ "$status" -eq 0 ] || printf '%s\n' "$text" | head -n 1 | grep -qi '^usage:'; then
    printf '%s\n' "$text"
  fi
}

# Text as it reads, for roff: backslashes escaped, no line taken for a
# request.
roff_literal() {
  sed -e 's/\\/\\e/g' -e "s/^\([.']\)/\\\\\&\1/"
}

include=$(mktemp)
trap 'rm -f "$include"' EXIT
{
  echo '[COMMANDS]'
  for command in $(commands); do
    text=$(command_help "$command")
    [ -n "$text" ] || continue
    printf '.SS %s\n.nf\n' "$command"
    printf '%s\n' "$text" | roff_literal
    printf '.fi\n'
  done
  printf '[SEE ALSO]\n.BR pdfinfo (1),\n.BR qpdf (1),\n.BR gs (1)\n'
} > "$include"

"$help2man" --no-info --no-discard-stderr --section=1 \
  --name="PDF, PostScript and EPS filter: describe, render, save and update pages" \
  --include="$include" --output="$output" "$program"
