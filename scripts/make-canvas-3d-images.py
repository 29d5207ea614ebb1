#!/usr/bin/env python3
"""Draws the canvas's 3D strip and inset-preview images.

- M_Canvas_{Dolly,Orbit,Pan}3DTool_{Normal,Rollover,Pressed,Disabled} and
  M_Canvas_ActiveCameraIndicator_{Normal,Disabled}: 22 x 22 point icons, a
  rounded dark tile with a light sign (dolly: an arrow up and down, orbit: a
  ring round a dot, pan: arrows four ways, the indicator: a camera).
- M_Canvas_3DViewButton_{Normal,Pressed}_{Left,Middle,Right}: the camera
  button in three parts, 20 points high: 8-point rounded caps and a 1-point
  middle that is stretched to the label's width.
- M_Canvas_InsetViewBorder_{TopLeft,Top,TopRight,Left,Middle,Right,
  BottomLeft,Bottom,BottomRight}: the inset preview's frame in nine parts,
  2 points at the left, right and top, 5 at the bottom (a band under the
  picture), an empty 1-point middle.

Each image is written at 1x (NAME.png) and 2x (NAME@2x.png), 8-bit RGBA
with straight alpha, every shape sampled 4 x 4 times per pixel, into
Talvex/Resources (the framework's bundle, found by name at run time). The
colours are slightly blue, never a neutral grey. Deterministic; only the
standard library is used:

    python3 scripts/make-canvas-3d-images.py [--out DIR]
"""
import argparse
import math
import os

from pngwrite import png

SAMPLES = 4

# Tile and sign colours (r, g, b, a in 0..1) by state.
TILE = {
    "Normal": (0.13, 0.14, 0.17, 0.82),
    "Rollover": (0.22, 0.24, 0.29, 0.88),
    "Pressed": (0.16, 0.36, 0.70, 0.92),
    "Disabled": (0.13, 0.14, 0.17, 0.45),
}
SIGN = {
    "Normal": (0.84, 0.86, 0.90, 1.0),
    "Rollover": (0.97, 0.98, 1.0, 1.0),
    "Pressed": (1.0, 1.0, 1.0, 1.0),
    "Disabled": (0.42, 0.44, 0.48, 1.0),
}
ACTIVE = (0.45, 0.82, 0.40, 1.0)
EDGE = (0.55, 0.58, 0.66, 0.9)


def render(width, height, scale, layers):
    """layers: (colour, inside(x, y)) in points, y down from the top; later
    layers over earlier ones (straight alpha 'over')."""
    w, h = width * scale, height * scale
    rows = []
    for py in range(h):
        row = bytearray()
        for px in range(w):
            r = g = b = a = 0.0
            for colour, inside in layers:
                hits = 0
                for sy in range(SAMPLES):
                    for sx in range(SAMPLES):
                        if inside((px + (sx + 0.5) / SAMPLES) / scale, (py + (sy + 0.5) / SAMPLES) / scale):
                            hits += 1
                ca = colour[3] * hits / (SAMPLES * SAMPLES)
                if ca <= 0:
                    continue
                na = ca + a * (1 - ca)
                r = (colour[0] * ca + r * a * (1 - ca)) / na
                g = (colour[1] * ca + g * a * (1 - ca)) / na
                b = (colour[2] * ca + b * a * (1 - ca)) / na
                a = na
            row += bytes(int(round(v * 255)) for v in (r, g, b, a)) if a > 0 else bytes(4)
        rows.append(row)
    return w, h, rows


def rounded(x0, y0, x1, y1, radius):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + radius), x1 - radius)
        cy = min(max(y, y0 + radius), y1 - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
    return inside


def segment(ax, ay, bx, by, half):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= half * half
    return inside


def triangle(p, q, r):
    def side(a, b, x, y):
        return (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0])

    def inside(x, y):
        s1, s2, s3 = side(p, q, x, y), side(q, r, x, y), side(r, p, x, y)
        return (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def ring(cx, cy, r, half):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) <= half


def disc(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) <= r


C = 11.0  # the icons' centre


def arrow_head(tipx, tipy, dx, dy, size=3.2):
    # a triangle pointing along (dx, dy) with its tip at (tipx, tipy)
    bx, by = tipx - dx * size, tipy - dy * size
    return triangle((tipx, tipy), (bx - dy * size * 0.75, by + dx * size * 0.75), (bx + dy * size * 0.75, by - dx * size * 0.75))


SIGNS = {
    "Dolly3DTool": union(segment(C, 6.5, C, 15.5, 0.8), arrow_head(C, 4.5, 0, -1), arrow_head(C, 17.5, 0, 1)),
    "Orbit3DTool": union(ring(C, C, 5.8, 0.8), disc(C, C, 1.6), arrow_head(C + 1.8, C - 5.8, 1, 0, 2.6)),
    "Pan3DTool": union(segment(6.5, C, 15.5, C, 0.8), segment(C, 6.5, C, 15.5, 0.8),
                       arrow_head(4.5, C, -1, 0), arrow_head(17.5, C, 1, 0),
                       arrow_head(C, 4.5, 0, -1), arrow_head(C, 17.5, 0, 1)),
    "ActiveCameraIndicator": union(rounded(4.5, 7.5, 13.5, 14.5, 1.2), triangle((13.0, C), (17.5, 7.8), (17.5, 14.2))),
}


def images():
    out = []
    tile = rounded(0.5, 0.5, 21.5, 21.5, 4.5)
    for icon in ("Dolly3DTool", "Orbit3DTool", "Pan3DTool"):
        for state in ("Normal", "Rollover", "Pressed", "Disabled"):
            out.append(("M_Canvas_%s_%s" % (icon, state), 22, 22, [(TILE[state], tile), (SIGN[state], SIGNS[icon])]))
    out.append(("M_Canvas_ActiveCameraIndicator_Normal", 22, 22,
                [(TILE["Normal"], tile), (ACTIVE, SIGNS["ActiveCameraIndicator"])]))
    out.append(("M_Canvas_ActiveCameraIndicator_Disabled", 22, 22,
                [(TILE["Disabled"], tile), (SIGN["Disabled"], SIGNS["ActiveCameraIndicator"])]))
    # The camera button: a pill 20 high; the caps are its rounded ends.
    for state, fill in (("Normal", TILE["Normal"]), ("Pressed", TILE["Pressed"])):
        body = rounded(0.5, 0.5, 15.5, 19.5, 6.0)
        edge = lambda x, y, b=body: b(x, y) and not rounded(1.5, 1.5, 14.5, 18.5, 5.0)(x, y)
        # Drawn as one 16-point pill, cut into two 8-point caps.
        out.append(("M_Canvas_3DViewButton_%s_Left" % state, 8, 20, [(fill, body), (EDGE, edge)]))
        out.append(("M_Canvas_3DViewButton_%s_Middle" % state, 1, 20,
                    [(fill, lambda x, y: 0.5 <= y <= 19.5), (EDGE, lambda x, y: 0.5 <= y < 1.5 or 18.5 < y <= 19.5)]))
        out.append(("M_Canvas_3DViewButton_%s_Right" % state, 8, 20,
                    [(fill, lambda x, y, b=body: b(x + 8.0, y)), (EDGE, lambda x, y, e=edge: e(x + 8.0, y))]))
    # The inset's frame: a light line round the picture, a dark line
    # outside it, and a band below.
    line = (0.70, 0.73, 0.80, 1.0)
    dark = (0.05, 0.06, 0.08, 0.85)
    band = (0.10, 0.11, 0.14, 0.9)
    frame = {
        "TopLeft": (2, 2, [(dark, lambda x, y: x < 1 or y < 1), (line, lambda x, y: x >= 1 and y >= 1)]),
        "Top": (1, 2, [(dark, lambda x, y: y < 1), (line, lambda x, y: y >= 1)]),
        "TopRight": (2, 2, [(dark, lambda x, y: x >= 1 or y < 1), (line, lambda x, y: x < 1 and y >= 1)]),
        "Left": (2, 1, [(dark, lambda x, y: x < 1), (line, lambda x, y: x >= 1)]),
        "Middle": (1, 1, []),
        "Right": (2, 1, [(dark, lambda x, y: x >= 1), (line, lambda x, y: x < 1)]),
        "BottomLeft": (2, 5, [(dark, lambda x, y: x < 1 or y >= 4), (band, lambda x, y: x >= 1 and 1 <= y < 4),
                              (line, lambda x, y: x >= 1 and y < 1)]),
        "Bottom": (1, 5, [(dark, lambda x, y: y >= 4), (band, lambda x, y: 1 <= y < 4), (line, lambda x, y: y < 1)]),
        "BottomRight": (2, 5, [(dark, lambda x, y: x >= 1 or y >= 4), (band, lambda x, y: x < 1 and 1 <= y < 4),
                               (line, lambda x, y: x < 1 and y < 1)]),
    }
    for part, (w, h, layers) in frame.items():
        out.append(("M_Canvas_InsetViewBorder_" + part, w, h, layers))
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", default=os.path.join(here, "..", "Talvex", "Resources"))
    out = parser.parse_args().out
    os.makedirs(out, exist_ok=True)
    for name, w, h, layers in images():
        for scale, suffix in ((1, ""), (2, "@2x")):
            pw, ph, rows = render(w, h, scale, layers)
            with open(os.path.join(out, name + suffix + ".png"), "wb") as f:
                f.write(png(pw, ph, rows))


if __name__ == "__main__":
    main()
