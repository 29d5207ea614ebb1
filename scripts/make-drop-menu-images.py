#!/usr/bin/env python3
"""Draws the drop menu's images: the menu's background (a dark, slightly
see-through panel with rounded corners and a light rim, 218 x 124: two
items' height), the item wells (176 x 40, the narrowest well; rounded
boxes, dark while the drag is elsewhere and light while it is over the
item, the first item's wells tinted blue), and the timeline's item icons
(28 x 28): composite (two bars laid over one another), insert (a bar
pushed in between two others, the later one moved on), overwrite (a bar
laid over a row, hiding its middle) and exchange (two arrows swapping).

The menu draws each background and well into its frame, so they are
stretched to the menu's and the wells' sizes: their corners are kept small.
The icons are blue blocks with a dark rim, seen on the dark and the light
wells alike.

Same form as the other interface images (make-interface-images.py, whose
drawing helpers this script uses): 8-bit RGBA PNGs with straight alpha,
each shape sampled 4 x 4 times per pixel. Written into Talvex/Resources.
Run from anywhere; only the standard library is used:

    python3 scripts/make-drop-menu-images.py
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
found = importlib.util.spec_from_file_location("interface_images", os.path.join(HERE, "make-interface-images.py"))
ii = importlib.util.module_from_spec(found)
found.loader.exec_module(ii)


def rounded(x0, y0, x1, y1, r):
    """A box with corners rounded by r."""
    return ii.union(ii.box(x0 + r, y0, x1 - r, y1), ii.box(x0, y0 + r, x1, y1 - r),
                    ii.disc(x0 + r, y0 + r, r), ii.disc(x1 - r, y0 + r, r),
                    ii.disc(x0 + r, y1 - r, r), ii.disc(x1 - r, y1 - r, r))


def rimmed(w, h, r, rim, fill):
    """A rounded box of size w x h: its rim colour, then its fill one point in."""
    return [(rim, rounded(0, 0, w, h, r)), (fill, rounded(1, 1, w - 1, h - 1, r - 1))]


WELL = (176, 40)
BACKGROUND = (218, 124)
ICON = 28
BLUE = (110, 165, 240)
RIM = (25, 50, 95)
GREY_BAR = (150, 150, 150)


def bar(x0, y0, x1, y1, colour=BLUE):
    return [(RIM, ii.box(x0, y0, x1, y1)), (colour, ii.box(x0 + 1, y0 + 1, x1 - 1, y1 - 1))]


def main():
    folder = os.path.join(HERE, "..", "Talvex", "Resources")
    w, h = WELL
    images = {
        "M_DropMenu_Background": (BACKGROUND, rimmed(BACKGROUND[0], BACKGROUND[1], 8, (120, 120, 120, 230),
                                                     (28, 28, 30, 225))),
        # The first item's wells, and the others'.
        "M_DropMenu_Well_Normal": (WELL, rimmed(w, h, 5, (95, 115, 150), (52, 64, 86))),
        "M_DropMenu_Well_Pressed": (WELL, rimmed(w, h, 5, (240, 248, 255), (175, 205, 245))),
        "M_DropMenu_Well_Selected_Normal": (WELL, rimmed(w, h, 5, (110, 110, 110), (62, 62, 64))),
        "M_DropMenu_Well_Selected_Pressed": (WELL, rimmed(w, h, 5, (250, 250, 250), (212, 212, 216))),
        # Composite: one bar laid over another, both whole.
        "M_DropMenu_Composite": (ICON, bar(3, 15, 25, 22, GREY_BAR) + bar(8, 7, 22, 14)),
        # Insert: the dropped bar between two others, the later one moved on
        # (an arrow shows where).
        "M_DropMenu_Insert": (ICON, bar(1, 16, 9, 23, GREY_BAR) + bar(9, 16, 18, 23) + bar(18, 16, 27, 23, GREY_BAR)
                              + [(RIM, ii.union(ii.line(9, 8, 20, 8, 2), ii.triangle((24, 8), (19, 4), (19, 12))))]),
        # Overwrite: the dropped bar takes the middle of the row's place.
        "M_DropMenu_Overwrite": (ICON, bar(2, 15, 26, 22, GREY_BAR) + bar(8, 12, 20, 25)),
        # Exchange: two arrows swapping places.
        "M_DropMenu_Exchange": (ICON, [
            (RIM, ii.union(ii.line(5, 9, 19, 9, 4), ii.triangle((25, 9), (18, 3), (18, 15)),
                           ii.line(9, 19, 23, 19, 4), ii.triangle((3, 19), (10, 13), (10, 25)))),
            (BLUE, ii.union(ii.line(6, 9, 19, 9, 2), ii.triangle((23, 9), (19, 5), (19, 13)),
                            ii.line(9, 19, 22, 19, 2), ii.triangle((5, 19), (9, 15), (9, 23))))]),
    }
    for name, (size, shapes) in sorted(images.items()):
        iw, ih = size if isinstance(size, tuple) else (size, size)
        ii.png(os.path.join(folder, name + ".png"), iw, ih, ii.render((iw, ih), shapes))


if __name__ == "__main__":
    main()
