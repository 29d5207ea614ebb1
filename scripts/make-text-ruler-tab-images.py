#!/usr/bin/env python3
"""Draws the tab-stop marks of the text ruler.

The ruler along a paragraph text layer's box shows the current paragraph's
tab stops as small marks standing on its base line:
M_OSC_Text_Ruler_TabLeft (a stem with its foot to the right, the stop at
the stem), M_OSC_Text_Ruler_TabCenter (a stem on a foot both ways, the stop
at the stem), M_OSC_Text_Ruler_TabRight (a stem with its foot to the left,
the stop at the stem) and M_OSC_Text_Ruler_TabDecimal (the centre mark with
a point right of its stem). Each is 12 x 10 points, the foot on the bottom
row; the ruler places the left mark by its left edge, the right mark by
its right edge and the other two by their middle, so each stem stands
there. Dark marks in a light rim, to read on the ruler's white strip and on
the canvas. Each at one pixel per point (NAME.png) and two (NAME@2x.png).

Same form as the other interface images (make-interface-images.py, whose
drawing helpers this script uses): 8-bit RGBA PNGs with straight alpha,
each shape sampled 4 x 4 times per pixel. Written into Talvex/Resources.
Run from anywhere; only the standard library is used:

    python3 scripts/make-text-ruler-tab-images.py
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
found = importlib.util.spec_from_file_location("interface_images", os.path.join(HERE, "make-interface-images.py"))
ii = importlib.util.module_from_spec(found)
found.loader.exec_module(ii)

WIDTH, HEIGHT = 12, 10
MARK = (24, 24, 24, 255)
RIM = (255, 255, 255, 170)


def mark(kind, k, grow):
    """The inside of a mark (in pixels at scale k), every part grown by
    grow pixels (the rim)."""
    stem = {"Left": 0.0, "Right": WIDTH - 2.0, "Center": WIDTH / 2 - 1.0, "Decimal": WIDTH / 2 - 1.0}[kind]
    foot = {"Left": (0.0, 9.0), "Right": (3.0, WIDTH), "Center": (1.0, WIDTH - 1.0), "Decimal": (1.0, WIDTH - 1.0)}[kind]
    g = grow
    parts = [
        ii.box((stem * k) - g, 1 * k - g, (stem + 2) * k + g, HEIGHT * k),
        ii.box(foot[0] * k - g, (HEIGHT - 2) * k - g, foot[1] * k + g, HEIGHT * k),
    ]
    if kind == "Decimal":
        parts.append(ii.disc(9.5 * k, 4.5 * k, 1.25 * k + g))
    return ii.union(*parts)


def main():
    folder = os.path.join(HERE, "..", "Talvex", "Resources")
    for k, suffix in ((1, ""), (2, "@2x")):
        for kind in ("Left", "Center", "Right", "Decimal"):
            w, h = WIDTH * k, HEIGHT * k
            shapes = [(RIM, mark(kind, k, k)), (MARK, mark(kind, k, 0))]
            ii.png(os.path.join(folder, "M_OSC_Text_Ruler_Tab" + kind + suffix + ".png"), w, h, ii.render((w, h), shapes))


if __name__ == "__main__":
    main()
