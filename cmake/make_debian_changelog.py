#!/usr/bin/env python3
# SPDX-License-Identifier: AGPL-3.0-or-later
"""Makes the Debian changelog of a package from NEWS.md: one entry for each
"## VERSION (YYYY-MM-DD)" section, newest first as there, its paragraphs and
list items as the entry's items, wrapped for the changelog's 80 columns.

Usage: make_debian_changelog.py NEWS.md SOURCE_PACKAGE "MAINTAINER <ADDRESS>" OUTPUT
"""
import datetime
import re
import sys
import textwrap


def entries(text):
    heading = re.compile(r"^## (\S+) \((\d{4}-\d{2}-\d{2})\)\s*$")
    current = None
    for line in text.splitlines():
        match = heading.match(line)
        if match:
            current = {"version": match.group(1), "date": match.group(2), "items": []}
            yield current
            continue
        if current is None or line.startswith("#"):
            continue
        if line.startswith("- ") or (line.strip() and not current["items"]):
            current["items"].append(line[2:] if line.startswith("- ") else line.strip())
        elif line.strip() and current["items"]:
            current["items"][-1] += " " + line.strip()
        elif not line.strip() and current["items"] and current["items"][-1] != "":
            current["items"].append("")


def main():
    news, source, maintainer, output = sys.argv[1:5]
    with open(news, encoding="utf-8") as handle:
        text = handle.read()
    out = []
    for entry in list(entries(text)):
        out.append("%s (%s) unstable; urgency=medium" % (source, entry["version"]))
        out.append("")
        for item in (i for i in entry["items"] if i):
            out += textwrap.wrap(
                item, width=78, initial_indent="  * ", subsequent_indent="    ",
                break_on_hyphens=False,
            )
        out.append("")
        day = datetime.datetime.strptime(entry["date"], "%Y-%m-%d")
        out.append(" -- %s  %s" % (maintainer, day.strftime("%a, %d %b %Y 00:00:00 +0000")))
        out.append("")
    if not out:
        sys.exit("make_debian_changelog: no '## VERSION (DATE)' section in %s" % news)
    with open(output, "w", encoding="utf-8") as handle:
        handle.write("\n".join(out[:-1]) + "\n")


if __name__ == "__main__":
    main()
