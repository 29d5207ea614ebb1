#!/usr/bin/env python3
"""Draws the template browser's images: the pictures of the blank
documents of each kind (project, effect, generator, transition, title) as
128 x 128 tiles, the selection box drawn over the selected template (128 x
128), and the add and remove segments under the collections outline (24 x
24, normal, pressed and disabled).

Each image is an 8-bit RGBA PNG with straight alpha, drawn with the shapes
and the sampling of make-interface-images.py (whose helpers it loads). The
images are written into Talvex/Resources. Run from anywhere; only the
standard library is used:

    python3 scripts/make-template-browser-images.py
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("interface_images", os.path.join(HERE, "make-interface-images.py"))
ii = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(ii)
box, disc, ring, line, triangle, union, minus = ii.box, ii.disc, ii.ring, ii.line, ii.triangle, ii.union, ii.minus

TILE = (58, 58, 62)
EDGE = (90, 90, 96)
LIGHT = (225, 225, 225)
BLUE = (96, 150, 230)


def tile(symbol, colour):
    return [(EDGE, box(8, 8, 120, 120)), (TILE, box(10, 10, 118, 118)), (colour, symbol)]


FRAME = minus(box(28, 36, 100, 92), box(33, 41, 95, 87))
KINDS = {
    "Plexa-Project": (union(FRAME, triangle((54, 50), (78, 64), (54, 78))), LIGHT),
    "RLT-Effect": (union(triangle((34, 40), (94, 40), (64, 76)), box(60, 74, 68, 94)), BLUE),
    "RLT-Generator": (union(FRAME, disc(64, 64, 14)), (110, 190, 110)),
    "RLT-Transition": (union(minus(box(28, 34, 78, 80), box(33, 39, 73, 75)), box(52, 50, 100, 96)), (235, 160, 70)),
    "RLT-Title": (union(box(36, 34, 92, 44), box(59, 34, 69, 94)), (240, 200, 60)),
}


def main():
    folder = os.path.join(HERE, "..", "Talvex", "Resources")
    for name, (symbol, colour) in KINDS.items():
        ii.png(os.path.join(folder, "M_TemplateBrowser_" + name + ".png"), 128, 128,
               ii.render(128, tile(symbol, colour)))
    selection = minus(box(2, 2, 126, 126), box(6, 6, 122, 122))
    ii.png(os.path.join(folder, "M_TemplateBrowser_SelectionBox.png"), 128, 128, ii.render(128, [(BLUE, selection)]))
    signs = {"Add": union(box(6, 11, 18, 13), box(11, 6, 13, 18)), "Remove": box(6, 11, 18, 13)}
    looks = {"Normal": ((70, 70, 74), LIGHT), "Pressed": ((110, 110, 116), (255, 255, 255)),
             "Disabled": ((50, 50, 54), (110, 110, 110))}
    for sign, shape in signs.items():
        for look, (face, mark) in looks.items():
            ii.png(os.path.join(folder, "M_TemplateBrowser_%s_%s.png" % (sign, look)), 24, 24,
                   ii.render(24, [(face, box(0, 0, 24, 24)), (mark, shape)]))


if __name__ == "__main__":
    main()
