#!/usr/bin/env python3
"""Draws the text inspector's and the text HUD's alignment segments.

Paragraph alignment of text laid out in lines (M_Inspector_TextAlignment-
Left, -HorizontalCenter, -Right, -JustifyLeft, -JustifyHorizontalCenter,
-JustifyRight, -JustifyHorizontalAll): four lines of text, long and short
in turn, set to the left, the middle or the right; the justified ones run
every line but the last over the whole width, the last set as named (all of
them for justify-all). The same for text laid out in columns
(M_Inspector_TextAlignment-Top, -VerticalCenter, -Bottom, -JustifyTop,
-JustifyVerticalCenter, -JustifyBottom, -JustifyVerticalAll): four columns,
the first at the right, set to the top, the middle or the bottom.

Text-box alignment (M_Inspector_TextBoxAlignment-Top, -VerticalCenter,
-Bottom): the box's frame with the block of text at its top, middle or
bottom; for text in columns (M_Inspector_TextBoxAlignment-Right,
-HorizontalCenter, -Left) the block stands at the right, middle or left.

Each image is 16 x 16, light grey line art on a transparent ground, drawn
tinted by the segmented controls (the form and drawing helpers of
make-interface-images.py: 8-bit RGBA PNGs with straight alpha, each shape
sampled 4 x 4 times per pixel). Written into Talvex/Resources. Run from
anywhere; only the standard library is used:

    python3 scripts/make-text-alignment-images.py
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
found = importlib.util.spec_from_file_location("interface_images", os.path.join(HERE, "make-interface-images.py"))
ii = importlib.util.module_from_spec(found)
found.loader.exec_module(ii)

SIZE = 16
LINES = (2.5, 6.0, 9.5, 13.0)  # where each line of text starts across the lines
THICK = 1.6
LONG, SHORT = 14.0, 8.0


def placed(length, where):
    """The start of a line of `length` set to "start", "middle" or "end" of 1..15."""
    return {"start": 1.0, "middle": (SIZE - length) / 2, "end": SIZE - 1.0 - length}[where]


def paragraph(where, justified, all_lines, columns):
    """Four lines (or columns): long and short in turn set to `where`; with
    `justified` every line but the last runs over the whole width, and with
    `all_lines` the last too."""
    parts = []
    for i, across in enumerate(LINES):
        last = i == len(LINES) - 1
        length = LONG if i % 2 == 0 else SHORT
        if justified and (not last or all_lines):
            length = LONG
        start = placed(length, where)
        if columns:
            # Columns read from the right: the first line is the rightmost.
            x = SIZE - across - THICK
            parts.append(ii.box(x, start, x + THICK, start + length))
        else:
            parts.append(ii.box(start, across, start + length, across + THICK))
    return ii.union(*parts)


def text_box(where, columns):
    """The box's frame with a block of text at `where` inside it."""
    frame = ii.minus(ii.box(1, 1, 15, 15), ii.box(2.2, 2.2, 13.8, 13.8))
    depth = 3.4
    start = {"start": 3.4, "middle": (SIZE - depth) / 2, "end": SIZE - 3.4 - depth}[where]
    if columns:
        block = ii.box(start, 3.4, start + depth, 12.6)
    else:
        block = ii.box(3.4, start, 12.6, start + depth)
    return ii.union(frame, block)


IMAGES = {
    "M_Inspector_TextAlignment-Left": paragraph("start", False, False, False),
    "M_Inspector_TextAlignment-HorizontalCenter": paragraph("middle", False, False, False),
    "M_Inspector_TextAlignment-Right": paragraph("end", False, False, False),
    "M_Inspector_TextAlignment-JustifyLeft": paragraph("start", True, False, False),
    "M_Inspector_TextAlignment-JustifyHorizontalCenter": paragraph("middle", True, False, False),
    "M_Inspector_TextAlignment-JustifyRight": paragraph("end", True, False, False),
    "M_Inspector_TextAlignment-JustifyHorizontalAll": paragraph("start", True, True, False),
    "M_Inspector_TextAlignment-Top": paragraph("start", False, False, True),
    "M_Inspector_TextAlignment-VerticalCenter": paragraph("middle", False, False, True),
    "M_Inspector_TextAlignment-Bottom": paragraph("end", False, False, True),
    "M_Inspector_TextAlignment-JustifyTop": paragraph("start", True, False, True),
    "M_Inspector_TextAlignment-JustifyVerticalCenter": paragraph("middle", True, False, True),
    "M_Inspector_TextAlignment-JustifyBottom": paragraph("end", True, False, True),
    "M_Inspector_TextAlignment-JustifyVerticalAll": paragraph("start", True, True, True),
    "M_Inspector_TextBoxAlignment-Top": text_box("start", False),
    "M_Inspector_TextBoxAlignment-VerticalCenter": text_box("middle", False),
    "M_Inspector_TextBoxAlignment-Bottom": text_box("end", False),
    "M_Inspector_TextBoxAlignment-Left": text_box("start", True),
    "M_Inspector_TextBoxAlignment-HorizontalCenter": text_box("middle", True),
    "M_Inspector_TextBoxAlignment-Right": text_box("end", True),
}


def main():
    folder = os.path.join(HERE, "..", "Talvex", "Resources")
    for name, inside in sorted(IMAGES.items()):
        ii.png(os.path.join(folder, name + ".png"), SIZE, SIZE, ii.render(SIZE, [(ii.GREY, inside)]))


if __name__ == "__main__":
    main()
