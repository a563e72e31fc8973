#!/usr/bin/env python3
"""Writes an ICO file whose images are the given 32-bit RGBA PNG files, in order."""
import struct
import sys

out, images = sys.argv[1], sys.argv[2:]
blobs = [open(p, "rb").read() for p in images]
entries, offset = [], 6 + 16 * len(blobs)
for blob in blobs:
    width, height = struct.unpack(">II", blob[16:24])
    assert blob[25] == 6, "image must be RGBA"
    entries.append(struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(blob), offset))
    offset += len(blob)
with open(out, "wb") as f:
    f.write(struct.pack("<HHH", 0, 1, len(blobs)))
    f.writelines(entries)
    f.writelines(blobs)
