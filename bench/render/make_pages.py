#!/usr/bin/env python3
# SPDX-License-Identifier: AGPL-3.0-or-later
"""Writes the two benchmark pages into a folder: a Letter page of text and a
Letter page holding one 1200 x 1500 colour image."""
import sys, os

folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)

lines = ["%!PS-Adobe-3.0", "%%Pages: 1", "%%EndComments", "%%Page: 1 1",
         "/Times-Roman findfont 10 scalefont setfont"]
words = "the quick brown fox jumps over the lazy dog while a filter renders pages".split()
for row in range(64):
    text = " ".join(words[(row + i) % len(words)] for i in range(16))
    lines.append("54 %d moveto (%s) show" % (740 - row * 11, text))
lines += ["showpage", "%%EOF"]
with open(os.path.join(folder, "text.ps"), "w") as f:
    f.write("\n".join(lines) + "\n")

width, height = 1200, 1500
with open(os.path.join(folder, "image.ps"), "wb") as f:
    f.write(b"%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n")
    f.write(b"gsave 36 36 translate 540 720 scale\n")
    f.write(b"/row %d string def\n" % (width * 3))
    f.write(b"%d %d 8 [%d 0 0 -%d 0 %d] { currentfile row readstring pop } false 3 colorimage\n"
            % (width, height, width, height, height))
    for y in range(height):
        row = bytearray(width * 3)
        for x in range(width):
            row[3 * x] = (x * 255 // width) & 255
            row[3 * x + 1] = (y * 255 // height) & 255
            row[3 * x + 2] = ((x ^ y) * 7) & 255
        f.write(bytes(row))
    f.write(b"\ngrestore showpage\n%%EOF\n")
