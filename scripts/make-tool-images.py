#!/usr/bin/env python3
"""Draws the canvas tools' images: the pictures of the toolbar's tool
segments and their pop-up menus (the edit modes, the 3D transform, pan,
zoom and walk, the shape, paint, text and mask tools), the same pictures
under the function strip's names, the strip's other buttons (import, new
project, add camera and light, the navigator, the timing and text items)
and the canvas's maximise button.

Each image is a 20 x 20 PNG, 8-bit RGBA with straight alpha: light grey line
art on a transparent ground, drawn with the shapes and the sampling of
make-interface-images.py (whose helpers it loads). The mask tools draw their
outline dashed, so that a rectangle mask reads apart from a rectangle. The
images are written into Talvex/Resources. Run from anywhere; only the
standard library is used:

    python3 scripts/make-tool-images.py
"""
import importlib.util
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("interface_images", os.path.join(HERE, "make-interface-images.py"))
ii = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(ii)
box, disc, ring, line, triangle, union, minus = ii.box, ii.disc, ii.ring, ii.line, ii.triangle, ii.union, ii.minus

GREY = ii.GREY
W = 1.4  # the width of a stroke


def polyline(points, width=W, closed=False):
    pts = list(points) + ([points[0]] if closed else [])
    return union(*[line(a[0], a[1], b[0], b[1], width) for a, b in zip(pts, pts[1:])])


def outline(x0, y0, x1, y1, width=W):
    return minus(box(x0, y0, x1, y1), box(x0 + width, y0 + width, x1 - width, y1 - width))


def handle(x, y, half=1.6):
    return box(x - half, y - half, x + half, y + half)


def curve(p0, p1, p2, p3, steps=16):
    """Points along a cubic Bézier segment."""
    out = []
    for i in range(steps + 1):
        t = i / steps
        u = 1 - t
        out.append((u ** 3 * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t ** 3 * p3[0],
                    u ** 3 * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t ** 3 * p3[1]))
    return out


def dashed(points, closed=False, dash=2.6, gap=1.6, width=W):
    """A stroke along the points, on for `dash` and off for `gap`."""
    pts = list(points) + ([points[0]] if closed else [])
    parts, on, left = [], True, dash
    for a, b in zip(pts, pts[1:]):
        length = math.hypot(b[0] - a[0], b[1] - a[1])
        at = 0.0
        while at < length - 1e-9:
            step = min(left, length - at)
            if on:
                t0, t1 = at / length, (at + step) / length
                parts.append(line(a[0] + (b[0] - a[0]) * t0, a[1] + (b[1] - a[1]) * t0,
                                  a[0] + (b[0] - a[0]) * t1, a[1] + (b[1] - a[1]) * t1, width))
            at += step
            left -= step
            if left <= 1e-9:
                on = not on
                left = dash if on else gap
    return union(*parts)


def circle_points(cx, cy, rx, ry, steps=40):
    return [(cx + rx * math.cos(2 * math.pi * i / steps), cy + ry * math.sin(2 * math.pi * i / steps))
            for i in range(steps)]


# The arrow of the pointer, its tip at the upper left.
POINTER = union(triangle((5, 2.5), (5, 15.5), (14, 11.5)), line(8.5, 12.5, 11.5, 17.5, 2.2))
# On pixel centres, so that its sides are crisp.
RECT = [(3.5, 5.5), (16.5, 5.5), (16.5, 14.5), (3.5, 14.5)]
BEZIER = curve((3, 15), (5, 4), (13, 17), (17, 5))
BSPLINE_POINTS = [(3, 15), (6, 5), (14, 15), (17, 5)]
BSPLINE = curve((3, 15), (7, 7.5), (13, 12.5), (17, 5))
FREEHAND = [(3 + 14 * i / 30, 10 + 4 * math.sin(i / 30 * 2 * math.pi * 1.5) * (1 - 0.3 * i / 30)) for i in range(31)]
FREEHAND_LOOP = [(10 + 7 * math.cos(a) * (1 + 0.12 * math.sin(3 * a)), 10 + 5.5 * math.sin(a) * (1 + 0.12 * math.cos(2 * a)))
                 for a in [2 * math.pi * i / 40 for i in range(40)]]
LETTER_T = union(box(4, 3, 16, 5.5), box(8.8, 3, 11.2, 17))

SHAPES = {
    # The edit tool's modes.
    "Select": POINTER,
    "AnchorPoint": union(ring(10, 10, 4, 2.6), line(10, 2, 10, 18, 2), line(2, 10, 18, 10, 2)),
    "DropShadow": union(outline(3, 3, 13, 13), minus(box(6.5, 6.5, 17, 17), box(3, 3, 14.4, 14.4))),
    "Distort": union(polyline([(3, 5), (16, 3), (17, 16), (5, 14)], closed=True), handle(3, 5), handle(16, 3),
                     handle(17, 16), handle(5, 14)),
    "Crop": union(line(6, 2, 6, 14, W * 1.3), line(6, 14, 18, 14, W * 1.3), line(2, 6, 14, 6, W * 1.3),
                  line(14, 6, 14, 18, W * 1.3)),
    "EditControlPoints": union(polyline(BEZIER), handle(3, 15), handle(17, 5), handle(10, 10.2),
                               line(10, 10.2, 5, 6, 0.9), disc(5, 6, 1.3)),
    "EditRectangleShape": union(polyline(RECT, closed=True), *[handle(x, y) for x, y in RECT]),
    "EditCircleShape": union(polyline(circle_points(10, 10, 7, 5.5), closed=True), handle(3, 10), handle(17, 10),
                             handle(10, 4.5), handle(10, 15.5)),
    "TransformTextGlyph": union(line(4, 16, 8.5, 4, 1.8), line(13, 16, 8.5, 4, 1.8), box(5.5, 11, 11.5, 12.5),
                                handle(15.5, 4.5, 1.4), handle(15.5, 15.5, 1.4), line(15.5, 4.5, 15.5, 15.5, 0.8)),
    "AdjustObject": union(line(3, 5, 17, 5, 1), disc(7, 5, 2), line(3, 10, 17, 10, 1), disc(13, 10, 2),
                          line(3, 15, 17, 15, 1), disc(9, 15, 2)),
    "3DTransform": union(line(8, 12, 8, 2.5, W), triangle((8, 1), (5.5, 5), (10.5, 5)),
                         line(8, 12, 17.5, 12, W), triangle((19, 12), (15, 9.5), (15, 14.5)),
                         line(8, 12, 3, 17, W), triangle((2, 18), (2.5, 13.5), (6.5, 17.5))),
    # Navigation.
    "Hand": union(box(5, 9, 15, 16), *[line(x, 10, x, top, 2) for x, top in ((6, 5), (8.7, 3), (11.3, 3.5), (14, 5.5))],
                  line(5.5, 12, 2.5, 8.5, 2)),
    "Zoom": union(ring(8.5, 8.5, 6, 4.4), line(13, 13, 17.5, 17.5, 2.4)),
    "Walk3D": union(disc(10, 3.5, 2), line(10, 6, 10, 11.5, 2), line(10, 11.5, 6.5, 17.5, 1.8),
                    line(10, 11.5, 13.5, 17.5, 1.8), line(10, 7.5, 5.5, 10.5, 1.6), line(10, 7.5, 14.5, 10, 1.6)),
    # Shapes, paint and text.
    "RectangleShape": polyline(RECT, closed=True),
    "CircleShape": ring(10, 10, 7, 5.6),
    "Line": union(line(4, 16, 16, 4, W), disc(4, 16, 1.8), disc(16, 4, 1.8)),
    "BezierShape": union(polyline(BEZIER), line(3, 15, 5, 4, 0.8), line(17, 5, 13, 17, 0.8), disc(5, 4, 1.3),
                         disc(13, 17, 1.3), handle(3, 15, 1.4), handle(17, 5, 1.4)),
    "BsplineShape": union(polyline(BSPLINE), dashed(BSPLINE_POINTS, dash=1.2, gap=1.2, width=0.8),
                          *[disc(x, y, 1.5) for x, y in BSPLINE_POINTS]),
    "Paintbrush": union(line(17, 3, 9, 11, 2.2), disc(7, 13, 2.8), triangle((4.5, 15.5), (3, 17.5), (7, 16.5))),
    "Text": LETTER_T,
    "3DText": union(LETTER_T, minus(union(box(6, 5, 18, 7.5), box(10.8, 5, 13.2, 19)),
                                    union(box(3.4, 2.4, 16.6, 6.1), box(8.2, 2.4, 11.8, 17.6)))),
    # Masks: the same outlines, dashed.
    "RectangleMask": dashed(RECT, closed=True),
    "CircleMask": dashed(circle_points(10, 10, 6.6, 6.6), closed=True, dash=2.4, gap=2.2),
    "FreehandMask": dashed(FREEHAND_LOOP, closed=True),
    "BezierMask": union(dashed(curve((3, 15), (5, 4), (13, 17), (17, 5)) + [(17, 15)], closed=True),
                        handle(3, 15, 1.4), handle(17, 5, 1.4)),
    "BsplineMask": union(dashed(BSPLINE + [(17, 15)], closed=True), *[disc(x, y, 1.4) for x, y in BSPLINE_POINTS]),
}

IMAGES = {}
# The toolbar's segments and menus.
for _name in ("Select", "AnchorPoint", "DropShadow", "Distort", "Crop", "EditControlPoints", "EditRectangleShape",
              "TransformTextGlyph", "AdjustObject", "3DTransform", "Hand", "Zoom", "Walk3D", "RectangleShape",
              "CircleShape", "Line", "BezierShape", "BsplineShape", "Paintbrush", "Text", "3DText", "RectangleMask",
              "CircleMask", "FreehandMask", "BezierMask", "BsplineMask"):
    IMAGES["M_Toolbar_" + _name] = SHAPES[_name]
# The function strip's tool buttons: every tool of its table.
for _name in SHAPES:
    IMAGES["M_KBS_tool_" + _name] = SHAPES[_name]
# The function strip's other buttons: import (an arrow into a tray), a new
# project (a page with a plus), a camera, a light, the project navigator (a
# strip of frames with the play range), the timing items (to and marking
# the selection's in and out, playing the selection), the text items (font
# size, kerning and their ends, the three alignments).
PLUS = union(box(12.6, 11, 14.4, 18), box(10, 13.6, 17, 15.4))
STRIP = {
    "Import": union(line(10, 2, 10, 11, 1.6), triangle((6, 8.5), (14, 8.5), (10, 13)),
                    polyline([(3, 11), (3, 17), (17, 17), (17, 11)])),
    "NewProject": union(polyline([(4, 2.5), (12, 2.5), (16, 6.5), (16, 10)]), polyline([(4, 2.5), (4, 17.5), (10, 17.5)]),
                        polyline([(12, 2.5), (12, 6.5), (16, 6.5)], width=1), PLUS),
    "AddCamera": union(outline(2, 6, 13, 15), triangle((13, 10.5), (18, 7), (18, 14)), ring(6, 4, 2.2, 1.1),
                       ring(10.5, 4, 2.2, 1.1)),
    "AddLight": union(ring(10, 8, 4.5, 3.1), box(8, 12.5, 12, 14), box(8.5, 15, 11.5, 16.5),
                      *[line(10 + 6.5 * math.cos(a), 8 + 6.5 * math.sin(a), 10 + 8.2 * math.cos(a), 8 + 8.2 * math.sin(a), 1.2)
                        for a in (-math.pi / 2, -math.pi / 4, -3 * math.pi / 4, 0, math.pi)]),
    "Navigator": union(outline(1.5, 6, 18.5, 14), line(7, 6, 7, 14, 1), line(13, 6, 13, 14, 1),
                       box(4, 15.5, 16, 17.5), triangle((10, 5), (8, 2), (12, 2))),
    "timing_GoToIn": union(box(4, 4, 5.6, 16), triangle((16, 4), (7, 10), (16, 16))),
    "timing_GoToOut": union(box(14.4, 4, 16, 16), triangle((4, 4), (13, 10), (4, 16))),
    "timing_MarkIn": union(polyline([(12, 3), (6, 3), (6, 17), (12, 17)], width=1.8), triangle((9, 7), (15, 10), (9, 13))),
    "timing_MarkOut": union(polyline([(8, 3), (14, 3), (14, 17), (8, 17)], width=1.8), triangle((11, 7), (5, 10), (11, 13))),
    "timing_PlaySelection": union(box(2.5, 4, 4, 16), box(16, 4, 17.5, 16), triangle((7, 5), (14, 10), (7, 15))),
    "text_FontSize": union(line(2, 16, 6, 6, 1.4), line(10, 16, 6, 6, 1.4), box(3.6, 12, 8.4, 13.2),
                           line(10, 16, 14.5, 3, 2), line(19, 16, 14.5, 3, 2), box(11.8, 11, 17.2, 12.8)),
    "text_FontSizeIn": union(line(6, 15, 10, 5, 1.4), line(14, 15, 10, 5, 1.4), box(7.6, 11.5, 12.4, 12.7)),
    "text_FontSizeOut": union(line(4, 17, 10, 2.5, 2.2), line(16, 17, 10, 2.5, 2.2), box(6.5, 11.5, 13.5, 13.5)),
    "text_Kerning": union(line(2, 15, 5.5, 5, 1.4), line(9, 15, 5.5, 5, 1.4), line(11, 5, 14.5, 15, 1.4),
                          line(18, 5, 14.5, 15, 1.4), line(3, 18, 17, 18, 1), triangle((3, 18), (5, 16.5), (5, 19.5)),
                          triangle((17, 18), (15, 16.5), (15, 19.5))),
    "text_KerningIn": union(line(5, 15, 8, 5, 1.4), line(10.5, 15, 8, 5, 1.4), line(9.5, 5, 12.5, 15, 1.4),
                            line(15, 5, 12.5, 15, 1.4)),
    "text_KerningOut": union(line(1.5, 15, 4.5, 5, 1.4), line(7.5, 15, 4.5, 5, 1.4), line(12.5, 5, 15.5, 15, 1.4),
                             line(18.5, 5, 15.5, 15, 1.4)),
    "text_AlignmentLeft": union(box(3, 4, 17, 5.5), box(3, 8, 12, 9.5), box(3, 12, 15, 13.5), box(3, 16, 10, 17.5)),
    "text_AlignmentCenter": union(box(3, 4, 17, 5.5), box(5.5, 8, 14.5, 9.5), box(4, 12, 16, 13.5), box(6.5, 16, 13.5, 17.5)),
    "text_AlignmentRight": union(box(3, 4, 17, 5.5), box(8, 8, 17, 9.5), box(5, 12, 17, 13.5), box(10, 16, 17, 17.5)),
}
for _name, _shape in STRIP.items():
    IMAGES["M_KBS_" + _name] = _shape
# The canvas's maximise button: four corners pointing out.
IMAGES["M_Toolbar_MaximizeCanvas"] = union(
    *[union(line(x, y, x + dx * 5, y, 1.6), line(x, y, x, y + dy * 5, 1.6), line(x, y, x + dx * 4, y + dy * 4, 1.6))
      for x, y, dx, dy in ((3, 3, 1, 1), (17, 3, -1, 1), (3, 17, 1, -1), (17, 17, -1, -1))])


def main():
    folder = os.path.join(HERE, "..", "Talvex", "Resources")
    for name, shape in sorted(IMAGES.items()):
        ii.png(os.path.join(folder, name + ".png"), 20, 20, ii.render(20, [(GREY, shape)]))


if __name__ == "__main__":
    main()
