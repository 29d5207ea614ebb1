#!/usr/bin/env python3
"""Writes M_LayersList_PreviewCheckerboard.png, the tile the lists' preview
cells repeat behind a thumbnail with transparency: 16 x 16, 8-bit RGBA,
opaque, four 8 x 8 squares of two greys (the darker at the top left). Run
from anywhere; the image is written beside this script. Only the standard
library is used.
"""
import os
import struct
import zlib

SIZE, SQUARE = 16, 8
DARK = (102, 102, 102, 255)
LIGHT = (153, 153, 153, 255)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    rows = b""
    for y in range(SIZE):
        rows += b"\x00"
        for x in range(SIZE):
            rows += bytes(DARK if (x // SQUARE + y // SQUARE) % 2 == 0 else LIGHT)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "M_LayersList_PreviewCheckerboard.png")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
