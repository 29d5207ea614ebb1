#!/usr/bin/env python3
"""Writes the placeholder images that new drop zones show until the user (or a
host application) puts media in them:

  Drop Zone.tiff                 plain drop zones, effect sources, title backgrounds
  Drop Zone Transition A.tiff    the outgoing source of a transition
  Drop Zone Transition B.tiff    the incoming source of a transition

Each is 640 x 360, 8-bit RGBA with straight alpha, Deflate-compressed in one
strip per 64 rows: a dark field with a dashed frame and, for the transition sources,
the letter of the source. Run from anywhere; the images are written beside
this script. Only the standard library is used.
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


def tiff(pixels):
    """A little-endian baseline TIFF of RGBA rows."""
    rows_per_strip = 64
    strips = []
    for top in range(0, HEIGHT, rows_per_strip):
        rows = pixels[top:top + rows_per_strip]
        strips.append(zlib.compress(b"".join(bytes(c for p in row for c in p) for row in rows), 9))
    # Tags: (tag, type, count, value or None for out-of-line data)
    SHORT, LONG = 3, 4
    entries = 12
    ifd_offset = 8
    ifd_size = 2 + entries * 12 + 4
    extra = ifd_offset + ifd_size
    bits_offset = extra
    extra += 8  # four SHORT bits-per-sample values
    offsets_offset = extra
    extra += 4 * len(strips)
    counts_offset = extra
    extra += 4 * len(strips)
    data_offset = extra
    strip_offsets = []
    position = data_offset
    for strip in strips:
        strip_offsets.append(position)
        position += len(strip)

    def entry(tag, kind, count, value):
        if kind == SHORT and count == 1:
            return struct.pack("<HHIHH", tag, kind, count, value, 0)
        return struct.pack("<HHII", tag, kind, count, value)

    ifd = struct.pack("<H", entries)
    ifd += entry(256, LONG, 1, WIDTH)                     # ImageWidth
    ifd += entry(257, LONG, 1, HEIGHT)                    # ImageLength
    ifd += entry(258, SHORT, 4, bits_offset)              # BitsPerSample
    ifd += entry(259, SHORT, 1, 8)                        # Compression: Deflate
    ifd += entry(262, SHORT, 1, 2)                        # Photometric: RGB
    ifd += entry(273, LONG, len(strips), offsets_offset)  # StripOffsets
    ifd += entry(277, SHORT, 1, 4)                        # SamplesPerPixel
    ifd += entry(278, LONG, 1, rows_per_strip)            # RowsPerStrip
    ifd += entry(279, LONG, len(strips), counts_offset)   # StripByteCounts
    ifd += entry(284, SHORT, 1, 1)                        # PlanarConfiguration: chunky
    ifd += entry(296, SHORT, 1, 1)                        # ResolutionUnit: none
    ifd += entry(338, SHORT, 1, 2)                        # ExtraSamples: straight alpha
    ifd += struct.pack("<I", 0)
    out = b"II*\x00" + struct.pack("<I", ifd_offset) + ifd
    out += struct.pack("<4H", 8, 8, 8, 8)
    out += b"".join(struct.pack("<I", o) for o in strip_offsets)
    out += b"".join(struct.pack("<I", len(s)) for s in strips)
    out += b"".join(strips)
    return out


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    for name, letter in (("Drop Zone", None), ("Drop Zone Transition A", "A"), ("Drop Zone Transition B", "B")):
        with open(os.path.join(folder, name + ".tiff"), "wb") as out:
            out.write(tiff(image(letter)))


if __name__ == "__main__":
    main()
