#!/usr/bin/env python3
"""Writes the placeholder images that new drop zones show until the user (or a
host application) puts media in them:

  Drop Zone.png                 plain drop zones, effect sources, title backgrounds
  Drop Zone Transition A.png    the outgoing source of a transition
  Drop Zone Transition B.png    the incoming source of a transition

Each is 640 x 360, 8-bit RGBA: a dark field with a dashed frame and, for the
transition sources, the letter of the source. Run from anywhere; the images
are written beside this script. Only the standard library is used.
"""
import os
import struct
import zlib

WIDTH, HEIGHT = 640, 360
BACKGROUND = (38, 38, 42, 255)
FRAME = (120, 120, 128, 255)
LETTER = (190, 190, 198, 255)

# 5 x 7 glyphs, one string per row, '#' set.
GLYPHS = {
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
}


def image(letter=None):
    pixels = [[BACKGROUND] * WIDTH for _ in range(HEIGHT)]
    # A dashed frame 24 pixels in, 3 pixels wide, dashes of 16 with gaps of 10.
    inset, thick, dash, gap = 24, 3, 16, 10
    for x in range(inset, WIDTH - inset):
        if (x - inset) % (dash + gap) < dash:
            for t in range(thick):
                pixels[inset + t][x] = FRAME
                pixels[HEIGHT - inset - 1 - t][x] = FRAME
    for y in range(inset, HEIGHT - inset):
        if (y - inset) % (dash + gap) < dash:
            for t in range(thick):
                pixels[y][inset + t] = FRAME
                pixels[y][WIDTH - inset - 1 - t] = FRAME
    if letter:
        scale = 20
        rows = GLYPHS[letter]
        left = (WIDTH - 5 * scale) // 2
        top = (HEIGHT - 7 * scale) // 2
        for gy, row in enumerate(rows):
            for gx, cell in enumerate(row):
                if cell != "#":
                    continue
                for y in range(top + gy * scale, top + (gy + 1) * scale):
                    for x in range(left + gx * scale, left + (gx + 1) * scale):
                        pixels[y][x] = LETTER
    return pixels


def png(pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in pixels)
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    for name, letter in (("Drop Zone", None), ("Drop Zone Transition A", "A"), ("Drop Zone Transition B", "B")):
        with open(os.path.join(folder, name + ".png"), "wb") as out:
            out.write(png(image(letter)))


if __name__ == "__main__":
    main()
