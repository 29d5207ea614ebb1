#!/usr/bin/env python3
"""Draws the onscreen-control kit's shared handle images.

Each image is written at 1x (NAME.png) and 2x (NAME@2x.png) into
platform/ui/kits/handlewick/assets/, premultiplied-free RGBA, 8 bits per
channel. The shapes are drawn analytically with 4 x 4 supersampling, so the
2x image is the same drawing at twice the pixels. Run from anywhere; the
output is deterministic (the committed files are what it writes).

  python3 scripts/make-handlewick-assets.py [--out DIR]
"""
import argparse
import math
import os

from pngwrite import png_from_scanlines as png

# Colours (r, g, b) of the three handle states.
FILL = {"Normal": (1.0, 1.0, 1.0), "Pressed": (1.0, 0.78, 0.2), "Disabled": (0.62, 0.62, 0.62),
        "Rollover": (0.8, 0.9, 1.0)}
EDGE = (0.0, 0.0, 0.0)


def coverage(shape, x, y, scale):
    """(alpha of the edge, alpha of the fill) of the pixel at (x, y) of a 1x-size shape drawn at scale."""
    edge = fill = 0.0
    n = 4
    for j in range(n):
        for i in range(n):
            px = (x + (i + 0.5) / n) / scale
            py = (y + (j + 0.5) / n) / scale
            e, f = shape(px, py)
            edge += e
            fill += f
    return edge / (n * n), fill / (n * n)


def square(size, border=1.0):
    half = size / 2.0

    def shape(px, py):
        dx, dy = abs(px - half), abs(py - half)
        inside = dx <= half and dy <= half
        core = dx <= half - border and dy <= half - border
        return (1.0 if inside and not core else 0.0), (1.0 if core else 0.0)
    return shape


def disc(size, border=1.0, cross=False, ring=False):
    c = size / 2.0

    def shape(px, py):
        r = math.hypot(px - c, py - c)
        inside = r <= c
        core = r <= c - border
        if ring and r <= c - 2.5 * border:
            core = False
            if r > c - 3.5 * border:
                return 1.0, 0.0
            return 0.0, 0.0
        if cross and core and (abs(px - c) <= 0.5 or abs(py - c) <= 0.5):
            return 1.0, 0.0
        return (1.0 if inside and not core else 0.0), (1.0 if core else 0.0)
    return shape


def diamond(size, border=1.0):
    c = size / 2.0

    def shape(px, py):
        r = abs(px - c) + abs(py - c)
        inside = r <= c
        core = r <= c - border * math.sqrt(2.0)
        return (1.0 if inside and not core else 0.0), (1.0 if core else 0.0)
    return shape


def render(shape, size, scale, fill):
    w = h = size * scale
    rows = []
    for y in range(h - 1, -1, -1):  # PNG rows run top down; y up in the drawing
        row = bytearray([0])
        for x in range(w):
            e, f = coverage(shape, x, y, scale)
            a = min(1.0, e + f)
            if a <= 0.0:
                row += bytes(4)
                continue
            r = (EDGE[0] * e + fill[0] * f) / a
            g = (EDGE[1] * e + fill[1] * f) / a
            b = (EDGE[2] * e + fill[2] * f) / a
            row += bytes(int(round(v * 255)) for v in (r, g, b, a))
        rows.append(bytes(row))
    return w, h, b"".join(rows)


IMAGES = []
for state in ("Normal", "Pressed", "Disabled"):
    IMAGES.append(("Shared_OSC_TransformScale_8x_" + state, square(9), 9, FILL[state]))
    IMAGES.append(("Shared_OSC_TransformCenter_8x_" + state, disc(13, cross=True), 13, FILL[state]))
    IMAGES.append(("Shared_OSC_TransformRotate_8x_" + state, disc(11), 11, FILL[state]))
IMAGES.append(("Shared_OSC_ShapeMaskCornerRadius_8x_Normal", disc(11, ring=True), 11, FILL["Normal"]))
# The glyph control's handles: round in its transform mode, square at the
# corners and diamond at the sides in its four-corner modes.
for state in ("Normal", "Rollover", "Pressed"):
    IMAGES.append(("Shared_OSC_Handle_Round_" + state, disc(9), 9, FILL[state]))
    IMAGES.append(("Shared_OSC_Handle_Frame_" + state, square(9), 9, FILL[state]))
    IMAGES.append(("Shared_OSC_Handle_Distort_" + state, diamond(9), 9, FILL[state]))
# The text paragraph box's eight handles.
for state in ("Normal", "Rollover", "Pressed"):
    IMAGES.append(("Shared_OSC_Handle_Square_" + state, square(9), 9, FILL[state]))
# A point handle of an effect or behaviour (the Align To offset): an 11-point
# disc with a cross through the centre.
for state in ("Normal", "Pressed"):
    IMAGES.append(("Shared_OSC_EffectCenterPoint_8x_" + state, disc(11, cross=True), 11, FILL[state]))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", default=os.path.join(here, "..", "platform", "ui", "kits", "handlewick", "assets"))
    out = parser.parse_args().out
    os.makedirs(out, exist_ok=True)
    for name, shape, size, fill in IMAGES:
        for scale, suffix in ((1, ""), (2, "@2x")):
            w, h, data = render(shape, size, scale, fill)
            with open(os.path.join(out, name + suffix + ".png"), "wb") as f:
                f.write(png(w, h, data))


if __name__ == "__main__":
    main()
