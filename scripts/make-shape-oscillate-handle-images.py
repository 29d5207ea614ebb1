#!/usr/bin/env python3
"""Draws the handles of the canvas's shape oscillate control.

- M_OSC_ShapeOscillateHandle_Normal: an 11 x 11 point square, light grey
  inside, in a ring of the control's blue (sRGB 0, 0, 0.9607) with a thin
  dark outline so that it reads on light and dark pictures alike.
- M_OSC_ShapeOscillateHandle_Pressed: the same square filled with the
  control's blue in a white ring, shown by every handle while one is dragged.

Each image is written at 1x (NAME.png) and 2x (NAME@2x.png), 8-bit RGBA
with straight alpha, sampled 4 x 4 times per pixel, into Talvex/Resources
(the framework's bundle, found by name at run time). Deterministic; only
the standard library is used:

    python3 scripts/make-shape-oscillate-handle-images.py [--out DIR]
"""
import argparse
import os

from pngwrite import png

SAMPLES = 4
SIZE = 11
BLUE = (0.0, 0.0, 0.9607)
DARK = (0.08, 0.08, 0.1)


def inside(x, y, half):
    return abs(x) <= half and abs(y) <= half


def handle(scale, pressed):
    ring = (1.0, 1.0, 1.0) if pressed else BLUE
    centre = BLUE if pressed else (0.92, 0.93, 0.95)
    c = SIZE / 2.0
    w = SIZE * scale
    rows = []
    for py in range(w):
        row = bytearray()
        for px in range(w):
            acc = [0.0, 0.0, 0.0]
            cover = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / scale - c
                    y = (py + (sy + 0.5) / SAMPLES) / scale - c
                    if inside(x, y, 3.2):
                        colour = centre
                    elif inside(x, y, 4.6):
                        colour = ring
                    elif inside(x, y, 5.4):
                        colour = DARK
                    else:
                        continue
                    cover += 1
                    for i in range(3):
                        acc[i] += colour[i]
            n = SAMPLES * SAMPLES
            a = cover / n
            rgb = [v / cover if cover else 0.0 for v in acc]
            row += bytes(int(round(255 * min(1.0, max(0.0, v)))) for v in (*rgb, a))
        rows.append(row)
    return png(w, w, rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--out", default=os.path.join(here, "..", "Talvex", "Resources"))
    out = parser.parse_args().out
    os.makedirs(out, exist_ok=True)
    for pressed, state in ((False, "Normal"), (True, "Pressed")):
        name = "M_OSC_ShapeOscillateHandle_" + state
        for scale, suffix in ((1, ""), (2, "@2x")):
            with open(os.path.join(out, name + suffix + ".png"), "wb") as f:
                f.write(handle(scale, pressed))


if __name__ == "__main__":
    main()
