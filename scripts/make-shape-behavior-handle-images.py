#!/usr/bin/env python3
"""Draws the vertex handles of the canvas's shape behaviour control.

- M_OSC_ShapeBehaviorHandle_{Normal,Inactive,Disabled}: a vertex the
  behaviour leaves alone, a 9 x 9 point disc: a dark blue-grey centre in a
  light ring.
- M_OSC_ShapeBehaviorHandle_Selected_{Normal,Inactive,Disabled}: a vertex
  the behaviour moves: the disc filled with the control's blue (sRGB 0, 0,
  0.9607) in a white ring.
Inactive is the same at 70 % opacity, Disabled greyed at 40 %.

Each image is written at 1x (NAME.png) and 2x (NAME@2x.png), 8-bit RGBA
with straight alpha, sampled 4 x 4 times per pixel, into Talvex/Resources
(the framework's bundle, found by name at run time). Deterministic; only
the standard library is used:

    python3 scripts/make-shape-behavior-handle-images.py [--out DIR]
"""
import argparse
import math
import os

from pngwrite import png

SAMPLES = 4
SIZE = 9
BLUE = (0.0, 0.0, 0.9607)
STATES = {"Normal": 1.0, "Inactive": 0.7, "Disabled": 0.4}


def coverage(px, py, scale, radius):
    c = SIZE / 2.0
    hits = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = (px + (sx + 0.5) / SAMPLES) / scale - c
            y = (py + (sy + 0.5) / SAMPLES) / scale - c
            hits += math.hypot(x, y) <= radius
    return hits / (SAMPLES * SAMPLES)


def handle(scale, selected, state):
    opacity = STATES[state]
    ring = (1.0, 1.0, 1.0) if selected else (0.86, 0.88, 0.93)
    centre = BLUE if selected else (0.16, 0.18, 0.24)
    if state == "Disabled":
        grey = lambda c: tuple(0.55 * v + 0.45 * 0.5 for v in c)
        ring, centre = grey(ring), grey(centre)
    w = SIZE * scale
    rows = []
    for py in range(w):
        row = bytearray()
        for px in range(w):
            outer = coverage(px, py, scale, 4.3)
            inner = coverage(px, py, scale, 2.9)
            # The centre over the ring: where the inner disc covers, its colour.
            r, g, b = (inner * centre[i] + (outer - inner) * ring[i] for i in range(3))
            a = outer
            if a > 0:
                r, g, b = r / a, g / a, b / a
            row += bytes(int(round(255 * min(1.0, max(0.0, v)))) for v in (r, g, b, a * opacity))
        rows.append(row)
    return png(w, w, rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--out", default=os.path.join(here, "..", "Talvex", "Resources"))
    out = parser.parse_args().out
    os.makedirs(out, exist_ok=True)
    for selected in (False, True):
        for state in STATES:
            name = "M_OSC_ShapeBehaviorHandle_" + ("Selected_" if selected else "") + state
            for scale, suffix in ((1, ""), (2, "@2x")):
                with open(os.path.join(out, name + suffix + ".png"), "wb") as f:
                    f.write(handle(scale, selected, state))


if __name__ == "__main__":
    main()
