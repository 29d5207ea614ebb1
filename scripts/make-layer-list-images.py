#!/usr/bin/env python3
"""Draws the layers list's images: the objects' icons (grey and colour), the
badges over them, the buttons of the name and lock cells, the warning
mark of the enable cell, the controls under the lists (the search button,
the row-size icon and the ends of its slider, the show filters), the
checkerboard the lists' preview cells repeat behind a thumbnail, and the
library's back, forward, view-mode and new-folder controls; and the audio
list's level labels, the quiet and loud ends of a track's level slider.

Each image is a 16 x 16 PNG (the level labels 12 x 12), 8-bit RGBA with straight alpha, drawn with the
shapes and the sampling of make-interface-images.py (whose helpers it
loads). The images are written into Talvex/Resources. Run from anywhere;
only the standard library is used:

    python3 scripts/make-layer-list-images.py
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("interface_images", os.path.join(HERE, "make-interface-images.py"))
ii = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(ii)
box, disc, ring, line, triangle, union, minus = ii.box, ii.disc, ii.ring, ii.line, ii.triangle, ii.union, ii.minus

GREY = (170, 170, 170)
LIGHT = (225, 225, 225)
DIM = (110, 110, 110)
BLUE = (96, 150, 230)
GREEN = (110, 190, 110)
ORANGE = (235, 160, 70)
PURPLE = (170, 120, 230)
YELLOW = (240, 200, 60)

def arc(cx, cy, outer, inner, left):
    """The part of a ring right of x = left."""
    r = ring(cx, cy, outer, inner)
    return lambda x, y: x >= left and r(x, y)


def upper(shape, bottom):
    """The part of a shape above y = bottom."""
    return lambda x, y: y <= bottom and shape(x, y)


HEADPHONES = union(upper(ring(8, 9, 6, 4.8), 9), box(2, 8.5, 5, 14), box(11, 8.5, 14, 14))

# The objects' shapes, each inside 16 x 16.
FRAME = minus(box(2, 3, 14, 13), box(3.2, 4.2, 12.8, 11.8))
OBJECTS = {
    "2DGroup": union(minus(box(1.5, 2.5, 10.5, 10.5), box(2.7, 3.7, 9.3, 9.3)), box(5.5, 5.5, 14.5, 13.5)),
    "3DGroup": union(minus(box(1.5, 2.5, 10.5, 10.5), box(2.7, 3.7, 9.3, 9.3)), box(5.5, 5.5, 14.5, 13.5),
                     line(1.5, 2.5, 5.5, 5.5, 1.2)),
    "360Group": union(ring(8, 8, 6, 4.8), line(2, 8, 14, 8, 1.2)),
    "2DGroupRasterized": box(2, 3, 14, 13),
    "3DGroupRasterized": union(box(2, 3, 14, 13), line(1, 2, 5, 5, 1.2)),
    "Movie": union(FRAME, triangle((6, 5.5), (11, 8), (6, 10.5))),
    "Generator": union(FRAME, disc(8, 8, 2.5)),
    # A still: a picture frame with a hill and a sun in it; a sequence: the
    # frame with two more stacked behind it.
    "Image": union(FRAME, triangle((5.5, 11.8), (9.5, 7.5), (12.8, 11.8)), disc(6.3, 6.9, 1.1)),
    "ImageSequence": union(minus(box(4, 5, 14, 13), box(5.2, 6.2, 12.8, 11.8)),
                           triangle((6, 11), (9.5, 7.5), (12, 11)),
                           box(3, 4, 12, 4.9), box(3, 4, 3.9, 12),
                           box(2, 3, 10, 3.6), box(2, 3, 2.6, 11)),
    "Camera": union(box(2, 5, 11, 12), triangle((11, 8.5), (15, 5), (15, 12))),
    "Light": union(disc(8, 7, 4), box(6.5, 11, 9.5, 14)),
    "Behavior": union(ring(8, 8, 5.5, 4.3), triangle((12, 2), (15, 6), (10, 6))),
    "ParameterBehavior": union(ring(8, 8, 5.5, 4.3), box(7.4, 4, 8.6, 12)),
    "Filter": union(triangle((2, 3), (14, 3), (8, 10)), box(7, 9, 9, 14)),
    "ImageMask": minus(box(2, 3, 14, 13), disc(8, 8, 3.5)),
    "SplineShape": union(ring(8, 8, 5.5, 4.3), disc(8, 8, 1.5)),
    "SplineShapeMask": minus(disc(8, 8, 5.5), disc(8, 8, 2.5)),
    "Shape": union(ring(8, 8, 5.5, 4.3), disc(8, 8, 1.5)),
    "ShapeMask": minus(disc(8, 8, 5.5), disc(8, 8, 2.5)),
    "PaintShape": union(line(3, 13, 12, 4, 2.2), disc(12.5, 3.5, 1.5)),
    "Audio": union(box(3, 6, 6, 10), triangle((5, 8), (10, 3), (10, 13))),
    "Rig": union(box(3, 7.2, 13, 8.8), disc(5, 8, 2), disc(11, 8, 2)),
    "RigSlider": union(box(2, 7.4, 14, 8.6), box(9, 5, 11, 11)),
    # The rig's checkbox widget (a ticked box) and its pop-up widget (a
    # field with the pop-up's arrows).
    "RigCheckbox": union(minus(box(2.5, 2.5, 13.5, 13.5), box(3.7, 3.7, 12.3, 12.3)), line(5, 8, 7.3, 10.5, 1.6),
                         line(7.3, 10.5, 11.5, 5, 1.6)),
    "RigPopup": union(minus(box(1.5, 4, 14.5, 12), box(2.7, 5.2, 13.3, 10.8)), triangle((9, 7.4), (13, 7.4), (11, 5.4)),
                      triangle((9, 8.6), (13, 8.6), (11, 10.6))),
    "MissingObject": union(ring(8, 6, 3.5, 2.3), box(7.3, 9, 8.7, 11), box(7.3, 12, 8.7, 13.5)),
    "Text": union(box(3, 3, 13, 5), box(7, 5, 9, 13)),
    "3DText": union(box(4, 3, 14, 5), box(8, 5, 10, 13), line(1.5, 2.5, 5, 5.5, 1.2)),
    "TextRasterized": minus(box(2, 2, 14, 14), union(box(4, 4, 12, 6), box(7, 6, 9, 12))),
    "3DTextRasterized": union(minus(box(3, 2, 15, 14), union(box(5, 4, 13, 6), box(8, 6, 10, 12))),
                              line(0.5, 1.5, 3.5, 4.5, 1.2)),
    # Lit 3D text (a lighting style or an environment): the 3D T with a lamp
    # beside its stem, or cut out of the rasterized frame.
    "3DTextWithLighting": union(box(4, 3, 14, 5), box(8, 5, 10, 13), line(1.5, 2.5, 5, 5.5, 1.2),
                                disc(12.8, 11.2, 2.2)),
    "3DTextWithLightingRasterized": union(minus(box(3, 2, 15, 14), union(box(5, 4, 13, 6), box(8, 6, 10, 12),
                                                                        disc(12, 10.5, 1.6))),
                                          line(0.5, 1.5, 3.5, 4.5, 1.2)),
}
COLOURS = {
    "2DGroup": BLUE, "3DGroup": BLUE, "360Group": BLUE, "2DGroupRasterized": BLUE, "3DGroupRasterized": BLUE,
    "Movie": GREEN, "Image": GREEN, "ImageSequence": GREEN, "Generator": GREEN, "Camera": LIGHT, "Light": YELLOW, "Behavior": PURPLE,
    "ParameterBehavior": PURPLE, "Filter": ORANGE, "ImageMask": LIGHT, "SplineShape": GREEN,
    "SplineShapeMask": LIGHT, "Shape": GREEN, "ShapeMask": LIGHT, "PaintShape": GREEN, "Audio": GREEN,
    "Rig": PURPLE, "RigSlider": PURPLE, "RigCheckbox": PURPLE, "RigPopup": PURPLE,
    "MissingObject": (230, 80, 70),
    "Text": LIGHT, "3DText": LIGHT, "TextRasterized": LIGHT, "3DTextRasterized": LIGHT,
    "3DTextWithLighting": LIGHT, "3DTextWithLightingRasterized": LIGHT,
}

IMAGES = {}
for kind, shape in OBJECTS.items():
    IMAGES["M_LayersList_ObjectIconGrey-" + kind] = [(GREY, shape)]
    IMAGES["M_LayersList_ObjectIconColor-" + kind] = [(COLOURS[kind], shape)]

CLONE = union(box(10, 10, 15, 15))
DROP = triangle((10, 15), (15, 15), (12.5, 10))
IMAGES.update({
    "M_LayersList_ObjectIconColor-CloneBadge": [(YELLOW, CLONE)],
    "M_LayersList_ObjectIconGrey-CloneBadge": [(GREY, CLONE)],
    "M_LayersList_ObjectIconColor-DropZoneBadge": [(YELLOW, DROP)],
    "M_LayersList_ObjectIconGrey-DropZoneBadge": [(GREY, DROP)],
    "M_LayersList_PlexaDocument-Small": [(GREY, union(minus(box(3, 2, 13, 14), box(4.2, 3.2, 11.8, 12.8)),
                                                      box(5.5, 5, 10.5, 6.2), box(5.5, 8, 10.5, 9.2)))],
    # The buttons: on light, off dim (the "-Off" images show a switched-off kind).
    "M_LayersList_Masks-On": [(LIGHT, OBJECTS["ImageMask"])],
    "M_LayersList_Masks-Off": [(DIM, OBJECTS["ImageMask"])],
    "M_LayersList_Behaviors-On": [(LIGHT, OBJECTS["Behavior"])],
    "M_LayersList_Behaviors-Off": [(DIM, OBJECTS["Behavior"])],
    "M_LayersList_Filters-On": [(LIGHT, OBJECTS["Filter"])],
    "M_LayersList_Filters-Off": [(DIM, OBJECTS["Filter"])],
    "M_LayersList_Isolate-Off": [(DIM, union(ring(8, 8, 5, 3.8), disc(8, 8, 1.5)))],
    "M_LayersList_Isolate-On": [(YELLOW, union(ring(8, 8, 5, 3.8), disc(8, 8, 1.5)))],
    "M_LayersList_Linked-On": [(LIGHT, union(ring(5.5, 8, 3.5, 2.3), ring(10.5, 8, 3.5, 2.3)))],
    "M_LayersList_Linked-Off": [(DIM, union(ring(4.5, 8, 3.2, 2), ring(11.5, 8, 3.2, 2)))],
    "M_LayersList_GroupToggle_3D": [(LIGHT, OBJECTS["3DGroup"])],
    "M_LayersList_GroupToggle_2D": [(DIM, OBJECTS["2DGroup"])],
    "M_LayersList_Lock-Unlocked": [(DIM, union(box(4, 8, 12, 14), minus(ring(8, 6, 3.5, 2.3), box(8, 6, 12, 9))))],
    "M_LayersList_Lock-On": [(LIGHT, union(box(4, 8, 12, 14), minus(ring(8, 6, 3.5, 2.3), box(0, 6.5, 16, 9))))],
    # The audio list's mute and solo buttons: a loudspeaker with its sound
    # (dim) or struck through (light, muted); headphones, dim or lit.
    "M_LayersList_Mute-Off": [(DIM, union(box(2, 6, 5, 10), triangle((4, 8), (9, 3), (9, 13)),
                                          arc(9, 8, 4, 2.7, 10.2), arc(9, 8, 6.5, 5.2, 10.8)))],
    "M_LayersList_Mute-On": [(LIGHT, union(box(2, 6, 5, 10), triangle((4, 8), (9, 3), (9, 13)),
                                           line(10.5, 5.5, 15, 10.5, 1.3), line(10.5, 10.5, 15, 5.5, 1.3)))],
    "M_AudioList_Solo-Off": [(DIM, HEADPHONES)],
    "M_AudioList_Solo-On": [(YELLOW, HEADPHONES)],
    "M_Library_Warning_Icon": [(YELLOW, minus(triangle((8, 1.5), (15, 14), (1, 14)),
                                             union(box(7.3, 5.5, 8.7, 10), box(7.3, 11, 8.7, 12.5))))],
    # The preview cells' tile, opaque: four 8 x 8 squares of two greys, the
    # darker at the top left and the bottom right.
    "M_LayersList_PreviewCheckerboard": [((102, 102, 102), box(0, 0, 16, 16)),
                                         ((153, 153, 153), union(box(8, 0, 16, 8), box(0, 8, 8, 16)))],
})

IMAGES.update({
    "M_General_Search": [(LIGHT, union(ring(6.5, 6.5, 4.5, 3.2), line(9.8, 9.8, 14, 14, 1.8)))],
    "M_General_IconSize": [(LIGHT, union(minus(box(1.5, 8.5, 6.5, 13.5), box(2.7, 9.7, 5.3, 12.3)),
                                          minus(box(7.5, 2.5, 14.5, 13.5), box(8.7, 3.7, 13.3, 12.3))))],
    "M_General_IconSizeSliderLabel-Small": [(LIGHT, minus(box(5, 6, 11, 12), box(6.2, 7.2, 9.8, 10.8)))],
    "M_General_IconSizeSliderLabel-Large": [(LIGHT, minus(box(2, 3, 14, 13), box(3.2, 4.2, 12.8, 11.8)))],
    "M_General_ShowMasks": [(LIGHT, OBJECTS["ImageMask"])],
    "M_General_ShowBehaviors": [(LIGHT, OBJECTS["Behavior"])],
    "M_General_ShowFilters": [(LIGHT, OBJECTS["Filter"])],
    # The library's tool row and footer: back and forward chevrons, the
    # icon and list views, a folder with a plus for a new folder.
    "M_General_Back": [(LIGHT, union(line(10.5, 3.5, 5.5, 8, 1.8), line(5.5, 8, 10.5, 12.5, 1.8)))],
    "M_General_Forward": [(LIGHT, union(line(5.5, 3.5, 10.5, 8, 1.8), line(10.5, 8, 5.5, 12.5, 1.8)))],
    "M_General_IconView": [(LIGHT, union(box(2.5, 2.5, 7, 7), box(9, 2.5, 13.5, 7), box(2.5, 9, 7, 13.5),
                                          box(9, 9, 13.5, 13.5)))],
    "M_General_ListView": [(LIGHT, union(box(2, 3, 4, 5), box(5.5, 3, 14, 5), box(2, 7, 4, 9), box(5.5, 7, 14, 9),
                                          box(2, 11, 4, 13), box(5.5, 11, 14, 13)))],
    "M_General_NewFolder": [(LIGHT, union(minus(union(box(1, 3.5, 11, 11.5), box(1, 2, 5, 4)),
                                                box(2.2, 4.7, 9.8, 10.3)),
                                          box(11.9, 9.5, 13.1, 15.5), box(9.5, 11.9, 15.5, 13.1)))],
})


# The level slider's ends, 12 x 12: a loudspeaker alone at the quiet end,
# the loudspeaker with two arcs of sound at the loud end.
SPEAKER = union(box(1.5, 4.5, 4, 7.5), triangle((3, 6), (7, 1.5), (7, 10.5)))


SMALL_IMAGES = {
    "M_AudioList_AudioLevelSliderLabel-MinVolume": [(LIGHT, SPEAKER)],
    "M_AudioList_AudioLevelSliderLabel-MaxVolume": [(LIGHT, union(SPEAKER, arc(6.5, 6, 3.2, 2.2, 8),
                                                                  arc(6.5, 6, 5.3, 4.3, 8.6)))],
}


def main():
    folder = os.path.join(HERE, "..", "Talvex", "Resources")
    for name, shapes in sorted(IMAGES.items()):
        ii.png(os.path.join(folder, name + ".png"), 16, 16, ii.render(16, shapes))
    for name, shapes in sorted(SMALL_IMAGES.items()):
        ii.png(os.path.join(folder, name + ".png"), 12, 12, ii.render(12, shapes))


if __name__ == "__main__":
    main()
