#!/usr/bin/env python3
"""Writes playback720.plxn, the playback benchmark's fixture: the hello
sample at 1280 x 720 with its "Title" layer copied eight more times (ten
layers in all, each copy moved and given its own object IDs), its picture named by its
path from here.

    python3 tests/data/Talvex/RenderEngine/make-playback720.py
"""
import os
import re

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.normpath(os.path.join(here, "..", "..", "..", ".."))
text = open(os.path.join(root, "samples", "hello", "hello.plxn"), encoding="utf-8").read()

text = text.replace("<width>640</width>", "<width>1280</width>", 1)
text = text.replace("<height>360</height>", "<height>720</height>", 1)

start = text.index('\t\t<layer name="Title" id="10001">')
end = text.index("\t\t</layer>\n", start) + len("\t\t</layer>\n")
title = text[start:end]

copies = []
for k in range(8):
    layer = title.replace('<layer name="Title" id="10001">', '<layer name="Title %d" id="%d">' % (k + 2, 20001 + k), 1)
    layer = layer.replace('id="10009"', 'id="%d"' % (30001 + k), 1)
    # Spread the copies over the frame: Position X and Y of the image.
    x = (k % 4) * 320 - 480
    y = (k // 4) * 360 - 180
    position = layer.index('<parameter name="Position" id="101"')
    head, tail = layer[:position], layer[position:]
    for axis, value in (("X", x), ("Y", y)):
        tail = re.sub(r'(<parameter name="%s" id="\d"[^>]*?) value="0" default="0">(\s*<curve [^>]*?) default="0"/>' % axis,
                      r'\1 value="%d" default="%d">\2 default="%d"/>' % (value, value, value), tail, 1)
    copies.append(head + tail)

text = text[:end] + "".join(copies) + text[end:]
# The sample's picture, where it lies beside the sample.
media = "../../../../samples/hello/hello.png"
text = text.replace("<pathURL>hello.png</pathURL>", "<pathURL>%s</pathURL>" % media, 1)
text = text.replace("<relativeURL>hello.png</relativeURL>", "<relativeURL>%s</relativeURL>" % media, 1)
with open(os.path.join(here, "playback720.plxn"), "w", encoding="utf-8") as out:
    out.write(text)
