#!/usr/bin/env python3
"""Draws the slices of the text scroll bar's textured form.

The scroll bar of a paragraph or crawl text layer is drawn as a bar in a
trough, each in three slices stretched along the track:
M_OSC_Text_ScrollbarGutter-{Top,Middle,Bottom} (the trough: 14 points wide,
a translucent white face in a faint dark rim, its ends rounded with a
4-point radius) and M_OSC_Text_Scrollbar-{Top,Middle,Bottom} (the bar: 8
points wide, a white face in a dark rim, its ends half discs; the overlay
tints it grey). The end pieces are 4 points high, the middles 1. The overlay
takes the trough's and bar's widths and the pieces' heights from these
images. Each at one pixel per point (NAME.png) and two (NAME@2x.png).

Same form as the other interface images (make-interface-images.py, whose
drawing helpers this script uses): 8-bit RGBA PNGs with straight alpha,
each shape sampled 4 x 4 times per pixel. Written into Talvex/Resources.
Run from anywhere; only the standard library is used:

    python3 scripts/make-text-scroll-bar-images.py
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
found = importlib.util.spec_from_file_location("interface_images", os.path.join(HERE, "make-interface-images.py"))
ii = importlib.util.module_from_spec(found)
found.loader.exec_module(ii)

TROUGH_FACE = (255, 255, 255, 96)
TROUGH_RIM = (0, 0, 0, 80)
BAR_FACE = (255, 255, 255, 255)
BAR_RIM = (0, 0, 0, 150)


def rounded_end(width, height, radius, inset, at_top):
    """The inside of a piece of a capsule of the width, its end (the top
    rows when at_top, else the bottom rows) rounded with the radius; inset
    moves every edge but the open one inwards. Image rows run downwards."""

    def inside(x, y):
        if not (inset <= x < width - inset):
            return False
        if at_top and y < inset or not at_top and y >= height - inset:
            return False
        r = radius - inset
        # Distance from the end, measured into the piece.
        d = y if at_top else height - y
        if d >= radius:
            return True
        for cx, side in ((radius, x < radius), (width - radius, x > width - radius)):
            if side and (x - cx) ** 2 + (d - radius) ** 2 > r * r:
                return False
        return True

    return inside


def piece(width, height, kind, face, rim, k):
    """kind: "Top", "Middle" or "Bottom"; sizes in pixels at scale k."""
    if kind == "Middle":
        return [(rim, ii.box(0, 0, width, height)), (face, ii.box(k, 0, width - k, height))]
    at_top = kind == "Top"
    radius = 4 * k
    return [(rim, rounded_end(width, height, radius, 0, at_top)), (face, rounded_end(width, height, radius, k, at_top))]


def main():
    folder = os.path.join(HERE, "..", "Talvex", "Resources")
    for k, suffix in ((1, ""), (2, "@2x")):
        for name, width, face, rim in (("M_OSC_Text_ScrollbarGutter", 14, TROUGH_FACE, TROUGH_RIM),
                                       ("M_OSC_Text_Scrollbar", 8, BAR_FACE, BAR_RIM)):
            for kind, height in (("Top", 4), ("Middle", 1), ("Bottom", 4)):
                w, h = width * k, height * k
                ii.png(os.path.join(folder, name + "-" + kind + suffix + ".png"), w, h,
                       ii.render((w, h), piece(w, h, kind, face, rim, k)))


if __name__ == "__main__":
    main()
