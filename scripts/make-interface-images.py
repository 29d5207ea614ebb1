#!/usr/bin/env python3
"""Draws the project window's interface images: the transport buttons, the
toolbar's timeline buttons, the rig slider's snapshot tags, the list
segments' add and remove signs, the current-time/duration switch, the media
list's row pictures of sound-only and of missing media, the reference
wells' pictures of behaviours and filters, the previews' play and pause
buttons (32 x 32, on a dark disc), the library preview's sound switch, the align-to pop-up's alignment points
(16 x 16), the mask colour pop-up's swatches (16 x 16), the bevel profile
pop-ups' pictures and the environment pop-up's icons (16 x 16, each icon a
reduced face of its environment's cube map), the labels' rasterisation badge
(16 x 16), the library grid's selection backgrounds (96 x 96), the audio
list's master meter bars (12 x 100) and clip lights
(12 x 8), the histogram's frame (32 x 32), the reference wells' frame (32 x 32) and the library's category,
folder, document and file-kind icons (32 x 32).

Each image is a 20 x 20 PNG (16 x 16 for the switch, 32 x 32 for the media
list's pictures), 8-bit RGBA with
straight alpha: light grey line art on a transparent ground (the selected
record button red), each shape sampled 4 x 4 times per pixel for its edges.
The images are written into Talvex/Resources (the bundle's resources, found
by name at run time). Run from anywhere; only the standard library is used:

    python3 scripts/make-interface-images.py
"""
import math
import os
import struct
import zlib

GREY = (225, 225, 225)
RED = (232, 64, 56)
SAMPLES = 4


def png(path, width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9))
    data += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def render(size, shapes):
    """shapes: (colour, inside(x, y)) pairs, later ones over earlier ones; a
    colour of four values carries its own opacity (0-255). size: the side of
    a square, or (width, height)."""
    width, height = size if isinstance(size, tuple) else (size, size)
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
            r = g = b = a = 0.0
            for colour, inside in shapes:
                hits = 0
                for sy in range(SAMPLES):
                    for sx in range(SAMPLES):
                        if inside(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES):
                            hits += 1
                cover = hits / (SAMPLES * SAMPLES)
                if len(colour) > 3:
                    cover *= colour[3] / 255
                if cover:
                    # Source over, straight alpha.
                    out = cover + a * (1 - cover)
                    r = (colour[0] * cover + r * a * (1 - cover)) / out
                    g = (colour[1] * cover + g * a * (1 - cover)) / out
                    b = (colour[2] * cover + b * a * (1 - cover)) / out
                    a = out
            row += [round(r), round(g), round(b), round(a * 255)]
        rows.append(row)
    return rows


def box(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def triangle(p, q, r):
    def side(a, b, x, y):
        return (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0])

    def inside(x, y):
        s1, s2, s3 = side(p, q, x, y), side(q, r, x, y), side(r, p, x, y)
        return (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)

    return inside


def disc(cx, cy, radius):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def ring(cx, cy, outer, inner):
    return lambda x, y: inner * inner <= (x - cx) ** 2 + (y - cy) ** 2 <= outer * outer


def union(*parts):
    return lambda x, y: any(p(x, y) for p in parts)


def minus(part, hole):
    return lambda x, y: part(x, y) and not hole(x, y)


def rounded_box(width, height, radius):
    """A rounded rectangle one pixel inside a width x height image."""

    def inside(x, y):
        qx = min(max(x, 1 + radius), width - 1 - radius)
        qy = min(max(y, 1 + radius), height - 1 - radius)
        return 1 <= x <= width - 1 and 1 <= y <= height - 1 and (x - qx) ** 2 + (y - qy) ** 2 <= radius * radius

    return inside


def line(x0, y0, x1, y1, width):
    length = math.hypot(x1 - x0, y1 - y0)

    def inside(x, y):
        t = ((x - x0) * (x1 - x0) + (y - y0) * (y1 - y0)) / (length * length)
        t = max(0.0, min(1.0, t))
        return math.hypot(x - (x0 + t * (x1 - x0)), y - (y0 + t * (y1 - y0))) <= width / 2

    return inside


SPEAKER = union(box(3, 8, 7, 12), triangle((6, 10), (11, 4), (11, 16)))
# The media list's row pictures: a speaker with its sound waves, and a
# frame with a question mark for media whose file is gone.
BIG_SPEAKER = union(box(5, 12, 11, 20), triangle((9, 16), (18, 6), (18, 26)))
MISSING = union(minus(box(4, 4, 28, 28), box(6, 6, 26, 26)),
                minus(ring(16, 13, 5.5, 3.5), box(10, 13, 16, 20)),
                box(15, 17.5, 17, 21), disc(16, 24, 1.4))

IMAGES = {
    "M_TransportControls_Play": (20, [(GREY, triangle((6, 4), (16, 10), (6, 16)))]),
    "M_TransportControls_Pause": (20, [(GREY, union(box(5, 4, 8.5, 16), box(11.5, 4, 15, 16)))]),
    "M_TransportControls_GoToStart": (20, [(GREY, union(box(4, 4, 6.5, 16), triangle((16, 4), (7, 10), (16, 16))))]),
    "M_TransportControls_Loop": (20, [(GREY, union(minus(box(3, 5, 17, 15), box(5, 7, 15, 13)),
                                                   triangle((9, 2.5), (13, 6), (9, 9.5))))]),
    "M_TransportControls_Record": (20, [(GREY, ring(10, 10, 6, 4.2))]),
    "M_TransportControls_Record_Selected": (20, [(RED, disc(10, 10, 6))]),
    "M_TransportControls_AudioActive": (20, [(GREY, union(SPEAKER, minus(ring(11, 10, 6.5, 5.2), box(0, 0, 13, 20)),
                                                         minus(ring(11, 10, 4, 2.8), box(0, 0, 12.5, 20))))]),
    "M_TransportControls_AudioMuted": (20, [(GREY, union(SPEAKER, line(13, 7, 17, 13, 1.4), line(17, 7, 13, 13, 1.4)))]),
    "M_Toolbar_VideoTimeline": (20, [(GREY, union(box(3, 4, 17, 7), box(3, 8.5, 13, 11.5), box(6, 13, 17, 16)))]),
    "M_Toolbar_AudioTimeline": (20, [(GREY, union(*[box(3 + 2.4 * i, 10 - h, 4.6 + 2.4 * i, 10 + h)
                                                    for i, h in enumerate([2, 4.5, 6, 3.5, 5, 2.5])]))]),
    "M_Toolbar_KeyframeEditor": (20, [(GREY, union(triangle((10, 4), (15, 9.5), (5, 9.5)),
                                                   triangle((10, 15), (15, 9.5), (5, 9.5)),
                                                   line(2, 17, 18, 17, 1.2)))]),
    "M_Toolbar_DisplayCurrentTime_Normal": (16, [(GREY, union(triangle((4, 2), (12, 2), (8, 7)), box(7.3, 6, 8.7, 14)))]),
    "M_Library_Audio_Icon": (32, [(GREY, union(BIG_SPEAKER, minus(ring(18, 16, 10, 8.2), box(0, 0, 21, 32)),
                                               minus(ring(18, 16, 6, 4.2), box(0, 0, 20.5, 32))))]),
    "M_MediaList_MissingMedia": (32, [(GREY, MISSING)]),
    # The reference wells' pictures of behaviours (a gear) and filters
    # (three overlapping lenses).
    "M_Library_Behavior_Icon": (32, [(GREY, minus(union(disc(16, 16, 9), *[line(16, 16, 16 + 13 * math.cos(a * math.pi / 4),
                                                                                  16 + 13 * math.sin(a * math.pi / 4), 4)
                                                                             for a in range(8)]),
                                                  disc(16, 16, 4)))]),
    "M_Library_Filter_Icon": (32, [(GREY, union(ring(12, 12, 8, 6.5), ring(20, 12, 8, 6.5), ring(16, 19, 8, 6.5)))]),
    "M_Toolbar_DisplayDuration_Normal": (16, [(GREY, union(box(2, 4, 3.4, 12), box(12.6, 4, 14, 12),
                                                           box(3, 7.3, 13, 8.7)))]),
    # The inspector's pin: an outlined head on a slanted needle, filled and
    # upright once pinned.
    "M_Inspector_Unpinned": (20, [(GREY, union(ring(12, 8, 4.5, 3), line(9, 11, 4, 16, 1.4)))]),
    "M_Inspector_Pinned": (20, [(GREY, union(disc(10, 7, 4.5), line(10, 10, 10, 17, 1.4)))]),
}


def arrow(x0, y0, x1, y1):
    """A line from (x0, y0) to (x1, y1) with a head at the end."""
    dx, dy = x1 - x0, y1 - y0
    n = math.hypot(dx, dy)
    ux, uy = dx / n, dy / n
    bx, by = x1 - ux * 5, y1 - uy * 5
    return union(line(x0, y0, bx, by, 2), triangle((x1, y1), (bx - uy * 3.5, by + ux * 3.5), (bx + uy * 3.5, by - ux * 3.5)))


# The 3D transform HUD's scrub buttons, 36 x 36: grey, lighter while pressed.
PRESSED = (255, 255, 255)
TRANSFORM_SHAPES = {
    "MoveXY": union(arrow(18, 18, 31, 18), arrow(18, 18, 5, 18), arrow(18, 18, 18, 5), arrow(18, 18, 18, 31)),
    "MoveXZ": union(arrow(18, 18, 31, 18), arrow(18, 18, 5, 18), arrow(18, 18, 27, 9), arrow(18, 18, 9, 27)),
    "MoveZ": union(arrow(18, 18, 27, 9), arrow(18, 18, 9, 27)),
    "MoveZAndScale": union(arrow(18, 18, 27, 9), arrow(18, 18, 9, 27), minus(box(4, 4, 14, 14), box(6, 6, 12, 12))),
    "RotateXY": union(minus(ring(18, 18, 12, 10), box(16, 0, 36, 12)), triangle((20, 3), (20, 11), (14, 7))),
    "RotateZ": union(minus(ring(18, 18, 12, 10), box(0, 16, 12, 36)), triangle((3, 20), (11, 20), (7, 14)),
                     disc(18, 18, 2.5)),
    "ScaleXY": union(minus(box(5, 13, 23, 31), box(7, 15, 21, 29)), arrow(16, 20, 30, 6)),
}
for _name, _shape in TRANSFORM_SHAPES.items():
    IMAGES["M_HUD_3DTransformScrubber-" + _name + "_Normal"] = (36, [(GREY, _shape)])
    IMAGES["M_HUD_3DTransformScrubber-" + _name + "_Pressed"] = (36, [(PRESSED, _shape)])


# The previews' play button, 32 x 32: a grey play or pause symbol on a dark
# disc, white while pressed. The button fades it in over the preview.
DARK = (40, 40, 40)
PREVIEW_SHAPES = {
    "Play": triangle((12, 8.5), (12, 23.5), (24.5, 16)),
    "Pause": union(box(10, 9, 14, 23), box(18, 9, 22, 23)),
}
for _name, _shape in PREVIEW_SHAPES.items():
    IMAGES["M_Library_Preview" + _name + "Button_Normal"] = (32, [(DARK, disc(16, 16, 15)), (GREY, _shape)])
    IMAGES["M_Library_Preview" + _name + "Button_Pressed"] = (32, [(DARK, disc(16, 16, 15)), (PRESSED, _shape)])


# The rig slider's snapshot tags, 14 x 14: a grey marker pointing up at the
# slider's track (orange when the slider sits on its snapshot), and the
# add and remove signs of the aspect-ratio list's segments (20 x 20).
ORANGE = (242, 160, 48)
RIG_TAG = union(triangle((7, 1), (1.5, 6.5), (12.5, 6.5)), box(2.5, 6.5, 11.5, 13))
IMAGES["M_Inspector_Rigging_SliderRigTag"] = (14, [(GREY, RIG_TAG)])
IMAGES["M_Inspector_Rigging_SliderRigTag_Selected"] = (14, [(ORANGE, RIG_TAG)])
# The library preview's sound switch: on, the speaker sounding; off, crossed.
IMAGES["M_Library_PreviewAudioMute-On"] = IMAGES["M_TransportControls_AudioActive"]
IMAGES["M_Library_PreviewAudioMute-Off"] = IMAGES["M_TransportControls_AudioMuted"]
IMAGES["M_General_Add"] = (20, [(GREY, union(box(9, 4, 11, 16), box(4, 9, 16, 11)))])
IMAGES["M_General_Remove"] = (20, [(GREY, box(4, 9, 16, 11))])


# The align-to pop-up's pictures, 16 x 16: the object's bounds as a grey
# frame with an orange dot at the alignment point; the text alignments a
# grey "T" over the metric's line, the dot on the line at the left, centre
# or right.
ALIGN_FRAME = minus(box(2, 2, 14, 14), box(3.2, 3.2, 12.8, 12.8))
ALIGN_POINTS = {
    "Center": (8, 8), "AnchorPoint": (5.5, 10.5), "Left": (2.6, 8), "Right": (13.4, 8), "Top": (8, 2.6),
    "Bottom": (8, 13.4), "UpperLeft": (2.6, 2.6), "UpperRight": (13.4, 2.6), "LowerLeft": (2.6, 13.4),
    "LowerRight": (13.4, 13.4),
}
for _name, (_x, _y) in ALIGN_POINTS.items():
    _shapes = [(GREY, ALIGN_FRAME), (ORANGE, disc(_x, _y, 2.2))]
    if _name == "AnchorPoint":
        _shapes = [(GREY, ALIGN_FRAME), (ORANGE, union(ring(_x, _y, 2.6, 1.4), line(_x - 3.5, _y, _x + 3.5, _y, 0.8),
                                                         line(_x, _y - 3.5, _x, _y + 3.5, 0.8)))]
    IMAGES["M_Inspector_AlignBehaviorMenuLabel-" + _name] = (16, _shapes)
ALIGN_TEXT_LINES = {"Baseline": 12.5, "Ascender": 2.5, "Descender": 14.5, "CapHeight": 4.5, "XHeight": 7.5}
ALIGN_GLYPH = union(box(4, 4.5, 12, 5.7), box(7.4, 4.5, 8.6, 12.5))
for _metric, _y in ALIGN_TEXT_LINES.items():
    _rule = box(1, _y - 0.5, 15, _y + 0.5)
    IMAGES["M_Inspector_AlignBehaviorMenuLabel-Text" + _metric] = (16, [(GREY, union(ALIGN_GLYPH, _rule))])
    for _position, _x in (("Left", 2.5), ("Center", 8), ("Right", 13.5)):
        IMAGES["M_Inspector_AlignBehaviorMenuLabel-Text" + _metric + _position] = (
            16, [(GREY, union(ALIGN_GLYPH, _rule)), (ORANGE, disc(_x, _y, 2))])

# The mask colour pop-up's swatches, 16 x 16: a square of the colour in a
# light grey frame.
MASK_COLOURS = {"Red": (230, 40, 40), "Green": (40, 200, 60), "Blue": (50, 90, 235), "Purple": (140, 60, 200),
                "Orange": (245, 140, 30), "Magenta": (230, 40, 200), "Yellow": (240, 220, 40), "Cyan": (40, 210, 225)}
for _name, _colour in MASK_COLOURS.items():
    IMAGES["M_Inspector_MaskColorMenuLabel-" + _name] = (16, [(GREY, box(2, 2, 14, 14)), (_colour, box(3, 3, 13, 13))])

# The bevel profile pop-ups' pictures, 16 x 16: the profile's cross-section
# as a light grey silhouette (the face on the left, the edge on the right).
BEVEL_SHAPE = minus(box(3, 3, 13, 13), triangle((8, 3), (13, 3), (13, 8)))
PROFILES = {
    "Square": box(3, 3, 13, 13),
    "Bevel": BEVEL_SHAPE,
    "Round": union(box(3, 3, 8, 13), box(3, 8, 13, 13), disc(8, 8, 5)),
    "Concave": minus(box(3, 3, 13, 13), disc(13, 3, 5)),
    "Groove": minus(box(3, 3, 13, 13), disc(13, 8, 3)),
    "Ridge": union(box(3, 3, 10, 13), triangle((10, 3), (13.5, 8), (10, 13))),
    "Double_Round": union(box(3, 3, 10, 13), disc(10, 5.5, 2.5), disc(10, 10.5, 2.5)),
    "Square_Ring": minus(box(3, 3, 13, 13), box(6, 6, 10, 10)),
    "Bevel_Ring": minus(BEVEL_SHAPE, box(6, 6, 9.5, 10)),
    "Round_Ring": ring(8, 8, 5.5, 2.5),
    "Outline": minus(box(3, 3, 13, 13), box(4.5, 4.5, 11.5, 11.5)),
}
for _name, _shape in PROFILES.items():
    IMAGES[_name] = (16, [(GREY, _shape)])

# The inspector labels' rasterisation badge, 16 x 16: a small grid of
# pixels (the folder's object is drawn as a picture) in an amber frame.
BADGE_AMBER = (236, 168, 52)
IMAGES["M_Inspector_RasterizedIndicator"] = (16, [(BADGE_AMBER, minus(box(2, 3, 14, 13), box(3.2, 4.2, 12.8, 11.8))),
                                                  (BADGE_AMBER, union(*[box(4.5 + 3 * i, 5.5 + 2.5 * j, 6 + 3 * i, 7 + 2.5 * j)
                                                                        for i in range(3) for j in range(2)]))])

# The histogram's frame, stretched behind the histogram: a mid grey border
# round a transparent middle.
IMAGES["M_Inspector_Gradient-Border"] = (32, [((88, 88, 88), minus(box(0, 0, 32, 32), box(4, 4, 28, 28)))])

# The wells' frame (stretched over the well, its inside drawn black): a mid
# grey border, light blue while the well is the drop's target.
WELL_BORDER = minus(box(0, 0, 32, 32), box(2, 2, 30, 30))
IMAGES["M_Inspector_ImageWell_RG"] = (32, [((128, 128, 128), WELL_BORDER)])
IMAGES["M_Inspector_ImageWell_RG_Selected"] = (32, [((96, 164, 240), WELL_BORDER)])

# The presets pop-up's glyph, 16 x 16: three grey lines of a list and a
# small arrow pointing down below them.
IMAGES["M_Inspector_LibraryPresetMenuGlyph"] = (16, [(GREY, union(box(3, 2, 13, 3.5), box(3, 5.5, 13, 7),
                                                                 box(3, 9, 13, 10.5), triangle((5, 11.5), (11, 11.5), (8, 15))))])


# The Audio behaviour's graph: the gutters' dark track (stretched), the green
# band between the handles (across and up), the four 8 x 8 handles pointing
# into the band, the value bar's channel, the bezel behind the bars and the
# lens over the band (both stretched; the HUD's a shade darker and clearer).
TRACK = (58, 58, 58)
BAND = (96, 176, 116)
IMAGES["M_AudioBehaviorGraph_Track"] = ((16, 8), [((34, 34, 34), box(0, 0, 16, 8)), (TRACK, box(1, 1, 15, 7))])
IMAGES["M_AudioBehaviorGraph_OutputFill_HUD_Normal"] = ((16, 8), [(BAND, box(0, 1, 16, 7))])
IMAGES["M_AudioBehaviorGraph_OutputVerticalFill_HUD_Normal"] = ((8, 16), [(BAND, box(1, 0, 7, 16))])
IMAGES["M_AudioBehaviorGraph_HandleRight"] = (8, [(GREY, triangle((0, 0), (8, 4), (0, 8)))])
IMAGES["M_AudioBehaviorGraph_HandleLeft"] = (8, [(GREY, triangle((8, 0), (0, 4), (8, 8)))])
IMAGES["M_AudioBehaviorGraph_HandleUp"] = (8, [(GREY, triangle((0, 8), (4, 0), (8, 8)))])
IMAGES["M_AudioBehaviorGraph_HandleDown"] = (8, [(GREY, triangle((0, 0), (4, 8), (8, 0)))])
IMAGES["M_AudioBehaviorGraph_OutputChannel"] = ((16, 8), [((90, 90, 90), box(0, 0, 16, 8)), ((24, 24, 24), box(1, 1, 15, 7))])
# The library grid's selection backgrounds, stretched over a selected cell:
# blue while the grid has the keys, grey while it has not.
IMAGES["M_Library_IconView-Selection_Normal"] = (96, [((64, 104, 168, 220), rounded_box(96, 96, 10.0))])
IMAGES["M_Library_IconView-Selection_Inactive"] = (96, [((88, 88, 88, 220), rounded_box(96, 96, 10.0))])
IMAGES["M_AudioBehaviorGraph_LCDBezel"] = (32, [((96, 96, 96), box(0, 0, 32, 32)), ((18, 26, 22), box(1, 1, 31, 31))])
IMAGES["M_AudioBehaviorGraph_LCDBezel_HUD"] = (32, [((70, 70, 70), box(0, 0, 32, 32)), ((10, 14, 12), box(1, 1, 31, 31))])
IMAGES["M_AudioBehaviorGraph_Lens"] = (32, [((200, 230, 210, 160), minus(box(0, 0, 32, 32), box(1, 1, 31, 31))),
                                            ((120, 160, 135, 48), box(1, 1, 31, 31))])
IMAGES["M_AudioBehaviorGraph_Lens_HUD"] = (32, [((200, 230, 210, 120), minus(box(0, 0, 32, 32), box(1, 1, 31, 31))),
                                                ((120, 160, 135, 32), box(1, 1, 31, 31))])


# The library's artwork, 32 x 32 light grey line art: the category column's
# pictures, the folder and document icons, the small icons of pictures,
# sequences and movies, and the kind icons of files it has no picture of
# (chosen by their MIME type: folder, volume, movie, still, sequence, audio,
# text, document).
def outline(x0, y0, x1, y1, width=1.5):
    return minus(box(x0, y0, x1, y1), box(x0 + width, y0 + width, x1 - width, y1 - width))


FOLDER = minus(union(box(3, 7, 13, 11), box(3, 10, 29, 26)), box(4.5, 11.5, 27.5, 24.5))
PAGE = union(minus(box(7, 3, 25, 29), union(box(8.5, 4.5, 23.5, 27.5), triangle((19, 3), (25, 3), (25, 9)))),
             line(19, 3, 25, 9, 1.5), line(19, 3, 19, 9, 1.5), line(19, 9, 25, 9, 1.5))
HEXAGRAM = union(triangle((16, 5), (26, 22), (6, 22)), triangle((16, 27), (26, 10), (6, 10)))
FRAME = outline(4, 7, 28, 25)
STILL = union(FRAME, triangle((7, 22), (14, 13), (21, 22)), triangle((15, 22), (20, 16), (25, 22)), disc(22, 11.5, 2))
FILM = union(outline(4, 6, 28, 26), *[box(6 + 4.5 * i, 8, 8.5 + 4.5 * i, 10) for i in range(5)],
             *[box(6 + 4.5 * i, 22, 8.5 + 4.5 * i, 24) for i in range(5)], triangle((13, 12), (20, 16), (13, 20)))
SEQUENCE = union(outline(10, 4, 29, 18), minus(outline(7, 8, 26, 22), box(10, 8, 26, 18)),
                 minus(outline(3, 12, 22, 27), box(7, 12, 22, 22)))
NOTE = union(disc(11, 23, 3.5), box(13, 7, 14.8, 23), line(14, 7.5, 21, 11, 1.8))
MUSIC = union(disc(9, 23, 3.2), disc(22, 20, 3.2), box(10.8, 8, 12.4, 23), box(23.8, 5, 25.4, 20),
              line(11.6, 8.5, 24.6, 5.5, 2.2))
SMALL_SPEAKER = union(box(19, 19, 22, 24), triangle((21, 21.5), (26, 17), (26, 26)))
LIBRARY_IMAGES = {
    "M_Library_Folder_Icon": [FOLDER],
    "M_Library_ContentFolder_Icon": [FOLDER, box(12, 15, 20, 21)],
    "M_Library_FavoritesFolder_Icon": [FOLDER, triangle((16, 13), (20, 21), (12, 21))],
    "M_Library_FavoritesMenu_Icon": [HEXAGRAM],
    "M_Library_Generator_Icon": [outline(5, 5, 27, 27), box(6.5, 6.5, 16, 16), box(16, 16, 25.5, 25.5)],
    "M_Library_Emitter_Icon": [disc(8, 24, 3), disc(15, 15, 2.2), disc(22, 9, 2.2), disc(24, 19, 1.8),
                               disc(13, 7, 1.8), disc(25, 27, 1.4)],
    "M_Library_Replicator_Icon": [disc(8 + 8 * (i % 3), 8 + 8 * (i // 3), 2.6) for i in range(9)],
    "M_Library_Shape_Icon": [minus(triangle((16, 4), (28, 26), (4, 26)), triangle((16, 8.5), (24.5, 24.5), (7.5, 24.5)))],
    "M_Library_Gradient_Icon": [outline(4, 6, 28, 26)] + [box(5.5 + 3 * i, 7.5, 8.5 + 3 * i, 24.5) for i in range(0, 7, 2)],
    "M_Library_Font_Icon": [line(8, 27, 16, 5, 2.4), line(24, 27, 16, 5, 2.4), box(11, 18, 21, 20)],
    "M_Library_TextStyle_Icon": [box(7, 5, 25, 8), box(14.7, 5, 17.3, 27)],
    "M_Library_ShapeStyle_Icon": [ring(16, 16, 11, 7.5), line(6, 26, 26, 6, 1.5)],
    "M_Library_Material_Icon": [ring(16, 16, 11, 9.5), disc(12, 12, 3.5)],
    "M_Library_Music_Icon": [MUSIC],
    "M_Library_Image_Icon": [STILL],
    "M_Library_ImageSequence_Icon": [SEQUENCE],
    "M_Library_Movie_Icon": [FILM],
    "M_Library_MovieWithAudio_Icon": [minus(FILM, box(17, 15, 28, 28)), SMALL_SPEAKER],
    "M_General_Document_Icon_Plexa": [PAGE, ring(16, 19, 4.5, 3), disc(16, 19, 1.2)],
    "M_Workspace_Folder_Icon": [FOLDER],
    "M_Workspace_Volume_Icon": [outline(3, 10, 29, 22), disc(24, 16, 1.6), box(7, 15, 17, 17)],
    "M_Workspace_Movie_Icon": [FILM],
    "M_Workspace_Still_Icon": [STILL],
    "M_Workspace_Sequence_Icon": [SEQUENCE],
    "M_Workspace_Audio_Icon": [NOTE],
    "M_Workspace_Text_Icon": [PAGE] + [box(11, 12 + 3.5 * i, 21, 13.5 + 3.5 * i) for i in range(4)],
    "M_Workspace_Document_Icon": [PAGE],
}
for _name, _parts in LIBRARY_IMAGES.items():
    IMAGES[_name] = (32, [(GREY, union(*_parts))])


def read_png(path):
    """Width, height and RGBA rows of an 8-bit RGB or RGBA PNG (not
    interlaced)."""
    with open(path, "rb") as f:
        data = f.read()
    i, width, height, kind, idat = 8, 0, 0, 6, b""
    while i < len(data):
        n = struct.unpack(">I", data[i:i + 4])[0]
        tag, body = data[i + 4:i + 8], data[i + 8:i + 8 + n]
        i += 12 + n
        if tag == b"IHDR":
            width, height, _, kind = struct.unpack(">IIBB", body[:10])
        elif tag == b"IDAT":
            idat += body
    bpp = 4 if kind == 6 else 3
    raw, stride, rows, prev, o = zlib.decompress(idat), width * bpp, [], bytearray(width * bpp), 0
    for _ in range(height):
        f, line_ = raw[o], bytearray(raw[o + 1:o + 1 + stride])
        o += 1 + stride
        for x in range(stride):
            a = line_[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if f == 1:
                line_[x] = (line_[x] + a) & 255
            elif f == 2:
                line_[x] = (line_[x] + b) & 255
            elif f == 3:
                line_[x] = (line_[x] + (a + b) // 2) & 255
            elif f == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line_[x] = (line_[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([line_[x:x + bpp] for x in range(0, stride, bpp)])
        prev = line_
    return width, height, rows


# The environment pop-up's icons: the front face of each environment's cube
# map reduced to 16 x 16 (box average), in a light grey frame.
ENVIRONMENTS = ("Colorful", "Field", "Light_Box", "Parking", "Rooftop", "Softbox_Above", "Spot_Lights", "Squares",
                "Woods")


def environment_icon(folder, name, size=16):
    width, height, pixels = read_png(os.path.join(folder, "EnvironmentMap", name.lower(), name + "_spec_q128_pz.png"))
    step = width // size
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            if x in (0, size - 1) or y in (0, size - 1):
                row += list(GREY) + [255]
                continue
            total = [0, 0, 0]
            for sy in range(step):
                for sx in range(step):
                    p = pixels[y * step + sy][x * step + sx]
                    for k in range(3):
                        total[k] += p[k]
            row += [round(t / (step * step)) for t in total] + [255]
        rows.append(row)
    return rows


def meter_images():
    """The audio list's master meters: the bar unlit (dark grey) and lit
    (green at the bottom rising through yellow to red at the top), 12 x 100,
    and the clip light off (dark red) and on (red), 12 x 8; opaque."""

    def rows(width, height, colour):
        return [list(colour(y)) * width for y in range(height)]

    def lit(y):
        f = 1.0 - y / 99.0  # 0 at the bottom row, 1 at the top
        half_up = lambda v: int(math.floor(v + 0.5))
        return (half_up(255 * min(1.0, 2 * f)), half_up(255 * min(1.0, 2 * (1 - f))), 0, 255)

    return {
        "M_AudioList_MasterAudioMeter-Off": (12, 100, rows(12, 100, lambda y: (40, 40, 40, 255))),
        "M_AudioList_MasterAudioMeter-On": (12, 100, rows(12, 100, lit)),
        "M_AudioList_MasterAudioLevelClipIndicator-Off": (12, 8, rows(12, 8, lambda y: (60, 0, 0, 255))),
        "M_AudioList_MasterAudioLevelClipIndicator-On": (12, 8, rows(12, 8, lambda y: (255, 40, 40, 255))),
    }


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Talvex", "Resources")
    for name, (width, height, pixels) in sorted(meter_images().items()):
        png(os.path.join(folder, name + ".png"), width, height, pixels)
    for name, (size, shapes) in sorted(IMAGES.items()):
        width, height = size if isinstance(size, tuple) else (size, size)
        png(os.path.join(folder, name + ".png"), width, height, render(size, shapes))
    for name in ENVIRONMENTS:
        png(os.path.join(folder, name + "_EnvMapIcon.png"), 16, 16, environment_icon(folder, name))


if __name__ == "__main__":
    main()
