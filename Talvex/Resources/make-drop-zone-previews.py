#!/usr/bin/env python3
"""Writes the preview images a drop zone shows while the user looks at what
the template will look like with media in it:

  Image_Effects_1280x720.png        plain drop zones, effect sources, title backgrounds
  Image_Transition_A_1280x720.png   the outgoing source of a transition
  Image_Transition_B_1280x720.png   the incoming source of a transition

Each is 1280 x 720, 8-bit RGB: a vertical gradient in its own hue with a
lighter band through the middle third. Run from anywhere; the images are
written beside this script. Only the standard library is used.
"""
import os
import struct
import zlib

WIDTH, HEIGHT = 1280, 720
HUES = {
    "Image_Effects_1280x720.png": (70, 110, 160),
    "Image_Transition_A_1280x720.png": (160, 90, 60),
    "Image_Transition_B_1280x720.png": (60, 140, 90),
}


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(hue):
    rows = bytearray()
    for y in range(HEIGHT):
        shade = 0.6 + 0.4 * y / (HEIGHT - 1)
        band = HEIGHT // 3 <= y < 2 * HEIGHT // 3
        pixel = bytes(min(255, int(c * shade + (40 if band else 0))) for c in hue)
        rows += b"\0" + pixel * WIDTH
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
            + chunk(b"IEND", b""))


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for name, hue in HUES.items():
        with open(os.path.join(here, name), "wb") as out:
            out.write(png(hue))
