#!/usr/bin/env python3
"""Draws the pictures of the Link chooser's text-metric items.

Each M_Inspector_LinkBehaviorMenuLabel-NAME is a 16 x 16 picture of two
letters standing on a baseline, a tall one with a descender ("p"-like stem
below the line, "h"-like stem above the x-height) and a short one, with the
metric the item names marked by an orange bar on the left and orange guide
lines across at its two ends:

- Ascent: baseline to ascender line; Descent: baseline to descender line;
- CapHeight: baseline to cap-height line; XHeight: baseline to x-height;
- TypographicHeight: descender line to ascender line.

Letters dark grey, other guide lines light grey, transparent elsewhere.
8-bit RGBA with straight alpha, written into Talvex/Resources (the
framework's bundle, found by name at run time). Deterministic; only the
standard library is used:

    python3 scripts/make-link-text-metric-images.py [--out DIR]
"""
import argparse
import os

from pngwrite import png

SIZE = 16
# Rows from the top of the 16-pixel picture.
ASCENT, CAP, XHEIGHT, BASE, DESCENT = 1, 3, 7, 12, 15
LETTER = (60, 60, 66, 255)
GUIDE = (170, 170, 176, 255)
MARK = (242, 133, 0, 255)
METRICS = {
    "Ascent": (ASCENT, BASE),
    "Descent": (BASE, DESCENT),
    "CapHeight": (CAP, BASE),
    "XHeight": (XHEIGHT, BASE),
    "TypographicHeight": (ASCENT, DESCENT),
}


def picture(top, bottom):
    px = [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]
    # Guide lines at the five heights, right of the bar.
    for y in (ASCENT, CAP, XHEIGHT, BASE, DESCENT):
        for x in range(4, SIZE):
            px[y][x] = GUIDE
    # The tall letter: a stem from the ascender to the descender line, a
    # bowl from the x-height to the baseline.
    for y in range(ASCENT, DESCENT + 1):
        px[y][6] = LETTER
    for y in range(XHEIGHT, BASE + 1):
        px[y][9] = LETTER
    for x in range(6, 10):
        px[XHEIGHT][x] = LETTER
        px[BASE][x] = LETTER
    # The short letter: an x-height box.
    for y in range(XHEIGHT, BASE + 1):
        px[y][11] = LETTER
        px[y][14] = LETTER
    for x in range(11, 15):
        px[XHEIGHT][x] = LETTER
    # The metric: the bar and its two ends.
    for y in range(top, bottom + 1):
        px[y][1] = MARK
        px[y][2] = MARK
    for y in (top, bottom):
        for x in range(0, SIZE):
            if px[y][x] != LETTER:
                px[y][x] = MARK
    return png(SIZE, SIZE, [b"".join(bytes(c) for c in row) for row in px])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--out", default=os.path.join(here, "..", "Talvex", "Resources"))
    out = parser.parse_args().out
    os.makedirs(out, exist_ok=True)
    for name, (top, bottom) in METRICS.items():
        with open(os.path.join(out, "M_Inspector_LinkBehaviorMenuLabel-" + name + ".png"), "wb") as f:
            f.write(picture(top, bottom))


if __name__ == "__main__":
    main()
