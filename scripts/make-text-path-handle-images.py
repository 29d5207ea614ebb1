#!/usr/bin/env python3
"""Draws the text path control's handle images.

The control draws a path's control points and the wave's two ends with
these: M_OSC_TextPathHandle_{Normal,Inactive,Disabled} (9-point squares, a
1-point black rim round a white, a grey or a dark grey face) and their
selected forms M_OSC_TextPathHandle_Selected_{Normal,Inactive,Disabled}
(the same with an amber, a pale amber or a brownish face); and the handle
texture M_OSC_MotionTextPathHandles (a 7-point disc with a black rim round a
white face, the handles of the path's shape). Each at one pixel per point
(NAME.png) and two (NAME@2x.png).

Same form as the other interface images (make-interface-images.py, whose
drawing helpers this script uses): 8-bit RGBA PNGs with straight alpha,
each shape sampled 4 x 4 times per pixel. Written into Talvex/Resources.
Run from anywhere; only the standard library is used:

    python3 scripts/make-text-path-handle-images.py
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
found = importlib.util.spec_from_file_location("interface_images", os.path.join(HERE, "make-interface-images.py"))
ii = importlib.util.module_from_spec(found)
found.loader.exec_module(ii)

RIM = (0, 0, 0)
FACES = {
    "Normal": (255, 255, 255),
    "Inactive": (170, 170, 170),
    "Disabled": (110, 110, 110),
    "Selected_Normal": (255, 200, 50),
    "Selected_Inactive": (235, 205, 140),
    "Selected_Disabled": (150, 120, 60),
}


def square_handle(face, k):
    """A 9-point square at scale k: the rim, then the face a point in."""
    return [(RIM, ii.box(0, 0, 9 * k, 9 * k)), (face, ii.box(k, k, 8 * k, 8 * k))]


def disc_handle(k):
    c = 3.5 * k
    return [(RIM, ii.disc(c, c, 3.5 * k)), ((255, 255, 255), ii.disc(c, c, 2.5 * k))]


def main():
    folder = os.path.join(HERE, "..", "Talvex", "Resources")
    for k, suffix in ((1, ""), (2, "@2x")):
        for state, face in sorted(FACES.items()):
            side = 9 * k
            ii.png(os.path.join(folder, "M_OSC_TextPathHandle_" + state + suffix + ".png"), side, side,
                   ii.render(side, square_handle(face, k)))
        side = 7 * k
        ii.png(os.path.join(folder, "M_OSC_MotionTextPathHandles" + suffix + ".png"), side, side,
               ii.render(side, disc_handle(k)))


if __name__ == "__main__":
    main()
