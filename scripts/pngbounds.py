#!/usr/bin/env python3
"""Prints the box of the drawn pixels (alpha above 0) of an 8-bit RGBA PNG, as
"LEFT TOP RIGHT BOTTOM" in pixels from the top left (RIGHT and BOTTOM one past
the last drawn column and row); nothing when no pixel is drawn. The scripts
that make the program's templates use it to centre what they draw.

    python3 scripts/pngbounds.py FRAME.png
"""
import struct
import sys
import zlib


def rows(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("pngbounds: %s is not a PNG" % path)
    at, idat, width, height = 8, b"", 0, 0
    while at < len(data):
        length = struct.unpack(">I", data[at:at + 4])[0]
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour != 6:
                sys.exit("pngbounds: %s is not 8-bit RGBA" % path)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = 4 * width
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - 4] if x >= 4 else 0
            b = previous[x]
            c = previous[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        yield bytes(line)
        previous = line


def main():
    left = top = right = bottom = None
    for y, line in enumerate(rows(sys.argv[1])):
        drawn = [x for x in range(len(line) // 4) if line[4 * x + 3]]
        if drawn:
            left = drawn[0] if left is None else min(left, drawn[0])
            right = drawn[-1] + 1 if right is None else max(right, drawn[-1] + 1)
            top = y if top is None else top
            bottom = y + 1
    if left is not None:
        print(left, top, right, bottom)


if __name__ == "__main__":
    main()
