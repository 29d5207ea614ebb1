#!/usr/bin/env python3
"""Draws the timing area's own interface images: the timeline's fit,
snapping and show-keyframes buttons, the curve editor's clear, fit and
snapshot buttons, the play line's playhead, the time
bars' band of frames held in the RAM cache (4 x 3, opaque green, stretched
along a cached range) and the canvas time bar's pieces: its playhead (15 x
18, a light line under a small head, centred on the current time), the play
range's in and out handles (9 x 12 flags whose straight edge stands on the
range's end), the well the bar lies in and the play range's band (both
stretched over their span), and the ground of the canvas's footer under the
time bar and the mini timeline (stretched over the footer).

Same form as the other interface images (make-interface-images.py, whose
drawing helpers this script uses): 8-bit RGBA PNGs with straight alpha,
light grey line art on a transparent ground (the playhead 11 x 14, light
grey with a darker rim), each shape sampled 4 x 4 times per pixel. Written
into Talvex/Resources. Run from anywhere; only the standard library is used:

    python3 scripts/make-timing-images.py
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("interface_images", os.path.join(HERE, "make-interface-images.py"))
ii = importlib.util.module_from_spec(spec)
spec.loader.exec_module(ii)

GREY = ii.GREY
DARK = (70, 70, 70)

IMAGES = {
    # Two arrows pushing outwards between two bars: fit the range.
    "M_Timeline_FitTimelineHorizontally": (20, 20, [(GREY, ii.union(
        ii.box(2, 5, 3.5, 15), ii.box(16.5, 5, 18, 15),
        ii.triangle((4.5, 10), (8, 7), (8, 13)), ii.triangle((15.5, 10), (12, 7), (12, 13)),
        ii.box(7.5, 9.3, 12.5, 10.7)))]),
    # A magnet.
    "M_Timeline_Snapping": (20, 20, [(GREY, ii.union(
        ii.minus(ii.ring(10, 9, 6.5, 3.5), ii.box(0, 9, 20, 20)),
        ii.box(3.5, 9, 6.5, 13), ii.box(13.5, 9, 16.5, 13),
        ii.box(3.5, 14, 6.5, 16), ii.box(13.5, 14, 16.5, 16)))]),
    # The curve editor's toolbar. A list of three rows struck through: clear
    # the set.
    "M_KeyframeEditor_ClearKeyframeCurveList": (20, 20, [(GREY, ii.union(
        ii.box(3, 4, 13, 5.5), ii.box(3, 9, 13, 10.5), ii.box(3, 14, 13, 15.5),
        ii.line(11, 9, 18, 16, 1.6), ii.line(18, 9, 11, 16, 1.6)))]),
    # A curve between two bars: fit every key into the view.
    "M_KeyframeEditor_FitKeyframes": (20, 20, [(GREY, ii.union(
        ii.box(2, 3, 3.5, 17), ii.box(16.5, 3, 18, 17),
        ii.line(5, 14, 8.5, 7, 1.4), ii.line(8.5, 7, 11.5, 12, 1.4), ii.line(11.5, 12, 15, 6, 1.4)))]),
    # A camera: keep a snapshot of the curves.
    "M_KeyframeEditor_TakeCurveSnapshot": (20, 20, [(GREY, ii.union(
        ii.minus(ii.box(2, 6, 18, 16), ii.disc(10, 11, 3.6)), ii.disc(10, 11, 2),
        ii.box(7, 4, 13, 6)))]),
    # A keyframe diamond on a bar.
    "M_Timeline_ShowTimelineKeyframes": (20, 20, [(GREY, ii.union(
        ii.triangle((10, 3), (15, 8), (5, 8)), ii.triangle((10, 13), (15, 8), (5, 8)),
        ii.box(2, 15, 18, 17)))]),
}


def playhead():
    """An arrow-headed tab, 11 x 14: a darker rim round a light body."""
    w, h = 11, 14
    outer = ii.union(ii.box(0, 0, 11, 8), ii.triangle((0, 8), (11, 8), (5.5, 14)))
    inner = ii.union(ii.box(1, 1, 10, 8), ii.triangle((1, 8), (10, 8), (5.5, 12.6)))
    return layered(w, h, [(DARK, outer), (GREY, inner)])


def mini_playhead():
    """The canvas time bar's playhead, 15 x 18: a head over a one-point line
    on the middle pixel column, both with a dark rim."""
    w, h = 15, 18
    outer = ii.union(ii.triangle((2.5, 0), (12.5, 0), (7.5, 7)), ii.box(6, 0, 9, 18))
    inner = ii.union(ii.triangle((4, 1), (11, 1), (7.5, 5.6)), ii.box(7, 1, 8, 17))
    return layered(w, h, [(DARK, outer), (GREY, inner)])


def mini_handle(straight_right):
    """A 9 x 12 flag of the play range: straight on the range's side."""
    w, h = 9, 12
    if straight_right:
        outer = ii.triangle((9, 0), (9, 12), (0, 0))
        inner = ii.triangle((8, 1), (8, 10), (2, 1))
    else:
        outer = ii.triangle((0, 0), (0, 12), (9, 0))
        inner = ii.triangle((1, 1), (1, 10), (7, 1))
    return layered(w, h, [(DARK, outer), (GREY, inner)])


def mini_well():
    """The well of the canvas time bar and the mini timeline, 8 x 18: an even
    dark ground of white 0.12 (31), the mini timeline's own fill."""
    w, h = 8, 18
    rows = [[31, 31, 31, 255] * w for _ in range(h)]
    return w, h, rows


def mini_background():
    """The ground of the canvas's footer, 8 x 34: white 0.12 (31) like the
    well, a black top row against the canvas."""
    w, h = 8, 34
    rows = [[0, 0, 0, 255] * w] + [[31, 31, 31, 255] * w for _ in range(h - 1)]
    return w, h, rows


def mini_play_range_region():
    """The play range's band in the canvas time bar, 4 x 14: mid grey."""
    w, h = 4, 14
    rows = [[120, 120, 120, 255] * w] + [[92, 92, 92, 255] * w for _ in range(h - 1)]
    return w, h, rows


def layered(w, h, shapes):
    """Shapes over each other, sampled SAMPLES x SAMPLES times per pixel."""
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
            row += [round(r), round(g), round(b), round(a * 255)]
        rows.append(row)
    return w, h, rows


def ram_preview_region():
    """The cached-frames band: 4 x 3 opaque green, a lighter top row."""
    w, h = 4, 3
    rows = [[96, 214, 112, 255] * w] + [[56, 168, 72, 255] * w for _ in range(h - 1)]
    return w, h, rows


def main():
    folder = os.path.join(HERE, "..", "Talvex", "Resources")
    for name, (w, h, shapes) in sorted(IMAGES.items()):
        ii.png(os.path.join(folder, name + ".png"), w, h, ii.render(w, shapes))
    w, h, rows = playhead()
    ii.png(os.path.join(folder, "M_Timeline_Playhead_Normal.png"), w, h, rows)
    w, h, rows = ram_preview_region()
    ii.png(os.path.join(folder, "M_Timeline_RAMPreviewRegion.png"), w, h, rows)
    for name, (w, h, rows) in (
        ("M_MiniTimeline_Playhead", mini_playhead()),
        ("M_MiniTimeline_Marker-PlayRangeIn", mini_handle(True)),
        ("M_MiniTimeline_Marker-PlayRangeOut", mini_handle(False)),
        ("M_MiniTimeline_Well", mini_well()),
        ("M_MiniTimeline_Background", mini_background()),
        ("M_MiniTimeline_PlayRangeRegion", mini_play_range_region()),
    ):
        ii.png(os.path.join(folder, name + ".png"), w, h, rows)


if __name__ == "__main__":
    main()
