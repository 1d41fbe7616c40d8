#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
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
  cat <<'ROFF'
[EXAMPLES]
Save two scanned pages as a PDF, each page as large as the scan at its
resolution, then add a third:
.PP
.nf
.RS
pdffilter save scan1.tif scan2.png \-o scans.pdf
pdffilter save scan3.jpg \-o scans.pdf \-\-append
.RE
.fi
.PP
Render pages 1 to 10 of a PDF at 200 dpi as PNG files, four pages at a
time:
.PP
.nf
.RS
pdffilter render book.pdf \-\-pages 1\-10 \-\-dpi 200 \-j 4 \-o page\-%d.png
.RE
.fi
.PP
Describe an encrypted PDF, the password read from a file, and print the
DSC comments of a PostScript file as JSON:
.PP
.nf
.RS
pdffilter info secret.pdf \-\-password\-file password.txt
pdffilter dsc letter.ps
.RE
.fi
.PP
Cut off an update that a killed process left unfinished:
.PP
.nf
.RS
pdffilter repair scans.pdf
.RE
.fi
[EXIT STATUS]
.TP
.B 0
success: every file, page or image was handled;
.TP
.B 1
failure: at least one was not (the message on standard error says which and
why);
.TP
.B 2
a usage error: an unknown or ambiguous option, a missing argument, a value
out of range.
.PP
Each command's own exit statuses end its \fB\-\-help\fR text (see COMMANDS).
[ENVIRONMENT]
.TP
.B TMPDIR
the folder for the temporary files of the command and of the filter
(copies of standard input and of input only the command can read, the
coders' output); \fBrender\fR works in a private folder of its own inside
it, removed when it ends. \fI/tmp\fR when unset or empty.
.PP
Passwords may also come from an environment variable that the command is
told to read (\fB\-\-password\-env\fR, \fB\-\-user\-password\-env\fR,
\fB\-\-owner\-password\-env\fR), so that they do not show in the process list.
[FILES]
.TP
.I /usr/lib/<multiarch>/libpdffilter.so.0
the filter, and beside it \fIlibqvkrn14n.so.0\fR, the imaging kernel
stand-in the command plays the kernel's part with;
.TP
.I /usr/lib/<multiarch>/pdffilter/
the filter's private libraries: the PDF reader, the fax and compression
companions and the platform layer;
.TP
.I libgs.so.10
the Ghostscript library, loaded when a page is rendered.
.PP
The folders are those of the installed prefix, \fI/usr\fR for the packages.
ROFF
  printf '[SEE ALSO]\n.BR pdffilter (3),\n.BR pdfinfo (1),\n.BR qpdf (1),\n.BR gs (1)\n'
} > "$include"

"$help2man" --no-info --no-discard-stderr --section=1 \
  --name="PDF, PostScript and EPS filter: describe, render, save and update pages" \
  --include="$include" --output="$output" "$program"
