# SPDX-License-Identifier: AGPL-3.0-or-later
# Checks that a file is a PNG of the given pixel size.
# Usage: png_size.py FILE WIDTH HEIGHT
import struct
import sys

with open(sys.argv[1], 'rb') as f:
    head = f.read(24)
if head[:8] != b'\x89PNG\r\n\x1a\n' or head[12:16] != b'IHDR':
    sys.exit('%s: not a PNG file' % sys.argv[1])
width, height = struct.unpack('>II', head[16:24])
if (width, height) != (int(sys.argv[2]), int(sys.argv[3])):
    sys.exit('%s: %d x %d pixels' % (sys.argv[1], width, height))
