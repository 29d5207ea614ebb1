#!/usr/bin/env python3
"""Draws the marker strip's artwork: a marker flag per colour and state
("M_Timeline_Marker-Large-<Colour>_<State>", 11 x 14: a body with a point at
the bottom, the marker's time on its middle column), the build-in, build-out
and loop-end markers ("M_Timeline_Marker-Intro", "-Outro", "-Loop") and the
loop region's tint ("M_Timeline_MarkerLoopRegion", stretched by the views).

Same form as the other interface images (make-interface-images.py, whose
PNG writer and shape helpers this script uses): 8-bit RGBA PNGs with
straight alpha, each shape sampled 4 x 4 times per pixel. Written into
Talvex/Resources. Run from anywhere; only the standard library is used:

    python3 scripts/make-marker-images.py
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("interface_images", os.path.join(HERE, "make-interface-images.py"))
ii = importlib.util.module_from_spec(spec)
spec.loader.exec_module(ii)

# The marker line colours of the widget kit, by colour index.
COLOURS = [("Red", (230, 70, 60)), ("Green", (90, 200, 90)), ("Blue", (70, 130, 240)),
           ("Purple", (170, 100, 220)), ("Orange", (245, 150, 40)), ("Yellow", (240, 220, 60)),
           ("Grey", (150, 150, 150)), ("Cyan", (60, 190, 190)), ("Magenta", (240, 120, 180))]
RIM = (30, 30, 30)
W, H = 11, 14


def shade(colour, state):
    r, g, b = colour
    if state == "Rollover":
        return tuple(min(255, round(c + (255 - c) * 0.3)) for c in colour), 1.0
    if state == "Pressed":
        return tuple(round(c * 0.7) for c in colour), 1.0
    if state == "Inactive":
        grey = round(0.3 * r + 0.59 * g + 0.11 * b)
        return tuple(round(c * 0.4 + grey * 0.6) for c in colour), 1.0
    if state == "Disabled":
        return colour, 0.4
    return colour, 1.0


def render(w, h, shapes, alpha=1.0):
    rows = []
    for py in range(h):
        row = []
        for px in range(w):
            r = g = b = a = 0.0
            for colour, inside in shapes:
                hits = sum(1 for sy in range(ii.SAMPLES) for sx in range(ii.SAMPLES)
                           if inside(px + (sx + 0.5) / ii.SAMPLES, py + (sy + 0.5) / ii.SAMPLES))
                cover = hits / (ii.SAMPLES * ii.SAMPLES)
                if cover:
                    out = cover + a * (1 - cover)
                    r = (colour[0] * cover + r * a * (1 - cover)) / out
                    g = (colour[1] * cover + g * a * (1 - cover)) / out
                    b = (colour[2] * cover + b * a * (1 - cover)) / out
                    a = out
            row += [round(r), round(g), round(b), round(a * alpha * 255)]
        rows.append(row)
    return rows


def flag(colour):
    outer = ii.union(ii.box(0, 0, W, 9), ii.triangle((0, 9), (W, 9), (W / 2, H)))
    inner = ii.union(ii.box(1, 1, W - 1, 9), ii.triangle((1, 9), (W - 1, 9), (W / 2, H - 1.6)))
    return [(RIM, outer), (colour, inner)]


def pennant(colour, left):
    """A triangle pointing into the region it opens (left) or closes."""
    if left:
        outer = ii.union(ii.box(4.5, 0, 6.5, H), ii.triangle((6.5, 0), (W, 0), (6.5, 8)))
    else:
        outer = ii.union(ii.box(4.5, 0, 6.5, H), ii.triangle((4.5, 0), (0, 0), (4.5, 8)))
    return [(colour, outer)]


def main():
    folder = os.path.join(HERE, "..", "Talvex", "Resources")
    for word, colour in COLOURS:
        for state in ("Normal", "Rollover", "Pressed", "Inactive", "Disabled"):
            c, alpha = shade(colour, state)
            name = "M_Timeline_Marker-Large-%s_%s.png" % (word, state)
            ii.png(os.path.join(folder, name), W, H, render(W, H, flag(c), alpha))
    ii.png(os.path.join(folder, "M_Timeline_Marker-Intro.png"), W, H, render(W, H, pennant((90, 200, 90), True)))
    ii.png(os.path.join(folder, "M_Timeline_Marker-Outro.png"), W, H, render(W, H, pennant((230, 70, 60), False)))
    ii.png(os.path.join(folder, "M_Timeline_Marker-Loop.png"), W, H, render(W, H, pennant((70, 130, 240), False)))
    ii.png(os.path.join(folder, "M_Timeline_MarkerLoopRegion.png"), 4, H,
           [[70, 130, 240, 60] * 4 for _ in range(H)])


if __name__ == "__main__":
    main()
