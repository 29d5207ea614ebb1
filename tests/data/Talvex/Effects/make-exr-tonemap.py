#!/usr/bin/env python3
"""Writes the OpenEXR tone map fixtures beside this script:

- exr-tonemap.exr: 16 x 16 pixels of one colour, linear (4.0, 1.0, 0.25),
  alpha 1, 32-bit float channels, uncompressed, written here byte by byte;
- exr-tonemap.plxn: the hello sample with its picture replaced by that file
  and its format version set to 5.7, so that reading it gives the OpenEXR
  footage the built-in tone map filter.

    python3 tests/data/Talvex/Effects/make-exr-tonemap.py
"""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.normpath(os.path.join(here, "..", "..", "..", ".."))
WIDTH = HEIGHT = 16
COLOUR = {"R": 4.0, "G": 1.0, "B": 0.25, "A": 1.0}


def attribute(name, kind, data):
    return name.encode() + b"\0" + kind.encode() + b"\0" + struct.pack("<i", len(data)) + data


def exr():
    channels = b""
    for name in sorted(COLOUR):  # A, B, G, R
        # pixel type 2 (FLOAT), linear flag, three reserved bytes, sampling 1 x 1
        channels += name.encode() + b"\0" + struct.pack("<iB3xii", 2, 0, 1, 1)
    channels += b"\0"
    header = b"\x76\x2f\x31\x01" + struct.pack("<i", 2)
    header += attribute("channels", "chlist", channels)
    header += attribute("compression", "compression", b"\0")
    header += attribute("dataWindow", "box2i", struct.pack("<iiii", 0, 0, WIDTH - 1, HEIGHT - 1))
    header += attribute("displayWindow", "box2i", struct.pack("<iiii", 0, 0, WIDTH - 1, HEIGHT - 1))
    header += attribute("lineOrder", "lineOrder", b"\0")
    header += attribute("pixelAspectRatio", "float", struct.pack("<f", 1.0))
    header += attribute("screenWindowCenter", "v2f", struct.pack("<ff", 0.0, 0.0))
    header += attribute("screenWindowWidth", "float", struct.pack("<f", 1.0))
    header += b"\0"
    line = b"".join(struct.pack("<%df" % WIDTH, *([COLOUR[name]] * WIDTH)) for name in sorted(COLOUR))
    first = len(header) + 8 * HEIGHT
    offsets = b"".join(struct.pack("<Q", first + y * (8 + len(line))) for y in range(HEIGHT))
    lines = b"".join(struct.pack("<ii", y, len(line)) + line for y in range(HEIGHT))
    return header + offsets + lines


with open(os.path.join(here, "exr-tonemap.exr"), "wb") as out:
    out.write(exr())

text = open(os.path.join(root, "samples", "hello", "hello.plxn"), encoding="utf-8").read()
text = text.replace('<qvml version="5.10">', '<qvml version="5.7">', 1)
text = text.replace("hello.png", "exr-tonemap.exr")
with open(os.path.join(here, "exr-tonemap.plxn"), "w", encoding="utf-8") as out:
    out.write(text)
