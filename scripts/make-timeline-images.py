#!/usr/bin/env python3
"""Draws the timeline's images: the bars of every colour (tall, small and
mini, and the three pieces of a looped bar in each height) in their four
states, the group header, the loop grabber, the track backgrounds, the
locked-stretch stripes, the overlap label, the keyframe marks, the play
range's in and out handles, the curve editor's waveform pop-up face and
the stretch of a sequence-text behaviour's bar that its sequence covers
(M_Timeline_TextSequenceRegion: a light band with brighter edges, laid
over the bar while the behaviour's control is in the canvas).

Bars are stretched over their time span when drawn, so every bar image is
the same from left to right: a vertical profile (a light top line, a body
that darkens downwards, a dark bottom line). Selected bars are lighter with
a white top line; inactive ones (the window is not key) are duller. The
middle and last pieces of a looped bar are a shade darker than the first.
All images are 8-bit RGBA PNGs with straight alpha, written into
Talvex/Resources. Run from anywhere; only the standard library is used:

    python3 scripts/make-timeline-images.py
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "Talvex", "Resources")

# Bar colours by colour word (2 and 4 have no images).
COLOURS = {
    "Purple": (129, 115, 255),
    "Blue": (59, 111, 180),
    "Green": (97, 147, 106),
    "Grey": (157, 123, 91),
}
STATES = ["_Normal", "_Selected_Normal", "_Inactive", "_Selected_Inactive"]
HEIGHTS = {"Tall": 30, "Small": 16, "Mini": 12}
WIDTH = 8


def png(name, width, height, pixel):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    rows = []
    for y in range(height):
        row = bytearray([0])
        for x in range(width):
            row += bytes(max(0, min(255, int(round(c)))) for c in pixel(x, y))
        rows.append(bytes(row))
    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
    data += chunk(b"IEND", b"")
    with open(os.path.join(OUT, name + ".png"), "wb") as f:
        f.write(data)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def bar_profile(colour, height, state, shade):
    """The colour of row y of a bar image."""
    selected = "Selected" in state
    inactive = "Inactive" in state
    base = mix(colour, (255, 255, 255), 0.3) if selected else colour
    if inactive:
        grey = sum(base) / 3
        base = mix(base, (grey, grey, grey), 0.5)
    base = mix(base, (0, 0, 0), shade)

    def pixel(x, y):
        if y == 0:
            top = (235, 235, 235) if selected else mix(base, (255, 255, 255), 0.35)
            return top + (255,)
        if y == height - 1:
            return mix(base, (0, 0, 0), 0.55) + (255,)
        t = (y - 1) / max(1, height - 3)
        return mix(mix(base, (255, 255, 255), 0.12), mix(base, (0, 0, 0), 0.18), t) + (255,)

    return pixel


def bars():
    for word, colour in COLOURS.items():
        for state in STATES:
            for kind, height in HEIGHTS.items():
                base = "M_MiniTimeline_Timebar" if kind == "Mini" else "M_Timeline_Timebar-" + kind
                png(base + "-" + word + state, WIDTH, height, bar_profile(colour, height, state, 0))
                loop = ("M_MiniTimeline_TimebarLoop-" if kind == "Mini" else "M_Timeline_TimebarLoop-" + kind + "-")
                for piece, shade in (("First", 0.0), ("Middle", 0.15), ("Last", 0.15)):
                    png(loop + piece + "-" + word + state, WIDTH, height, bar_profile(colour, height, state, shade))
    for state in STATES:
        png("M_Timeline_Timebar-Group" + state, WIDTH, 15, bar_profile((92, 96, 106), 15, state, 0))


def others():
    # The sequence region: stretched over its part of a bar, so the same
    # from left to right but for its two edge columns.
    def region(x, y):
        if x in (0, 7) or y in (0, 15):
            return (255, 255, 255, 200)
        return (255, 255, 255, 70)
    png("M_Timeline_TextSequenceRegion", 8, 16, region)

    # The loop grabber: a light handle with a dark rim.
    png("M_Timeline_TimebarLoop-Grabber", 3, 13,
        lambda x, y: (40, 40, 40, 255) if x != 1 or y in (0, 12) else (230, 230, 230, 255))

    # The track: a dark ground over a separator line; the keyframe track has
    # its lower part a shade lighter for the keyframe marks.
    def track(keyframes):
        def pixel(x, y):
            if y == 39:
                return (20, 20, 20, 255)
            if keyframes and y >= 28:
                return (52, 52, 56, 255)
            return (42, 42, 45, 255)
        return pixel

    png("M_Timeline_Track-Background", 4, 40, track(False))
    png("M_Timeline_Track-KeyframeBackground", 4, 40, track(True))
    # Locked stretches: translucent diagonal stripes.
    png("M_Timeline_Track-Locked", 16, 16,
        lambda x, y: (0, 0, 0, 110) if (x + y) % 8 < 3 else (0, 0, 0, 0))

    # The overlap label: two overlapping squares.
    def label(x, y):
        a = 1 <= x <= 7 and 1 <= y <= 7
        b = 4 <= x <= 10 and 4 <= y <= 10
        if a and b:
            return (255, 255, 255, 255)
        if a or b:
            return (200, 200, 200, 170)
        return (0, 0, 0, 0)

    png("M_Timeline_CompositeRegionLabel", 12, 12, label)

    # Keyframe marks: diamonds, red when not selected.
    def diamond(fill):
        def pixel(x, y):
            d = abs(x - 4) + abs(y - 4)
            if d <= 3:
                return fill + (255,)
            if d == 4:
                return (20, 20, 20, 255)
            return (0, 0, 0, 0)
        return pixel

    png("M_KeyframeEditor_Keyframe-Red_Normal", 9, 9, diamond((220, 60, 50)))
    png("M_KeyframeEditor_Keyframe_Selected_Normal", 9, 9, diamond((250, 250, 250)))

    # The play range's handles on the ruler: a flag whose straight edge
    # stands on the range's end (the in handle's on its right, the out
    # handle's on its left), light with a dark rim, tapering downwards.
    def handle(straightRight):
        width, height = 9, 14

        def pixel(x, y):
            u = width - 1 - x if straightRight else x
            reach = (width - 1) * (1 - y / (height - 1)) + 1
            if u >= reach:
                return (0, 0, 0, 0)
            rim = u == 0 or y == 0 or u >= reach - 1
            return (30, 30, 30, 255) if rim else (205, 205, 205, 255)
        return pixel

    png("M_Timeline_Marker-PlayRangeIn", 9, 14, handle(True))
    png("M_Timeline_Marker-PlayRangeOut", 9, 14, handle(False))

    # The face of the curve editor's audio pop-up: a light waveform, bars of
    # a fixed pattern of heights about the middle row.
    heights = [1, 3, 5, 2, 6, 4, 7, 3, 5, 2, 4, 1]

    def waveform(x, y):
        if x < 2 or x >= 14:
            return (0, 0, 0, 0)
        h = heights[x - 2]
        return (220, 220, 220, 255) if abs(y - 7.5) <= h else (0, 0, 0, 0)

    png("M_KeyframeEditor_ShowAudioWaveform", 16, 16, waveform)


def main():
    bars()
    others()


if __name__ == "__main__":
    main()
