#!/usr/bin/env python3
"""Writes the movie, sequence and layered-still samples of samples/media: the
media through the test suite's fixture program (build/tests/make-media-samples,
tests/apps/plexa/MakeMediaSamples.cpp) and the projects through plexa import,
then the few settings import does not make.

    python3 samples/media/make-media.py build/apps/plexa/plexa build/tests/make-media-samples
"""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def run(*args):
    subprocess.run(list(args), check=True, cwd=HERE)


def local_media(text, names):
    # The media beside the project, found from wherever the samples are.
    for name in names:
        text = re.sub(r"<pathURL>[^<]*/%s</pathURL>" % re.escape(name), "<pathURL>%s</pathURL>" % name, text)
    return text


def movie(plexa):
    """count24.mov (24 frames a second, 2 s) in a 30 frame project: its first
    half second trimmed, frame blending on."""
    project = os.path.join(HERE, "movie-24in30.plxn")
    run(plexa, "import", "--as-project", "--overwrite", "count24.mov", "-o", project)
    text = open(project).read()
    text = text.replace("<frameRate>24</frameRate>", "<frameRate>30</frameRate>", 1)
    text = text.replace("<duration>240</duration>", "<duration>45</duration>", 1)
    text = text.replace("</sceneSettings>",
                        "</sceneSettings>\n\t\t<exportSettings>\n\t\t\t<frameBlendingMode>0</frameBlendingMode>\n"
                        "\t\t</exportSettings>", 1)
    for tag in ("timeRange", "playRange"):
        text = re.sub(r'<%s offset="0 1 1 0" duration="[^"]*"/>' % tag,
                      '<%s offset="0 1 1 0" duration="45 30 1 0"/>' % tag, text, count=1)
    # The element: media time 0.5 s at scene time 0 (time offset -0.5 s),
    # shown for the 1.5 s left; its layer alike.
    text = text.replace('<timing offset="0 1 1 0" start="0 1 1 0" duration="614400 307200 1 0"/>',
                        '<timing offset="-153600 307200 1 0" start="0 1 1 0" duration="460800 307200 1 0"/>', 1)
    text = text.replace('<timing offset="0 1 1 0" start="0 1 1 0" duration="48 24 1 0"/>',
                        '<timing offset="0 1 1 0" start="0 1 1 0" duration="36 24 1 0"/>', 1)
    # The retime-frame curve counts scene frames: 2 s of media end on frame
    # 61 at 30 frames a second, not 49.
    text = text.replace('<keypoint time="614400 307200 1 0" value="49" interpolation="1"/>',
                        '<keypoint time="614400 307200 1 0" value="61" interpolation="1"/>', 2)
    text = text.replace('id="320" flags="2" factoryID="28" value="48"', 'id="320" flags="2" factoryID="28" value="60"', 1)
    text = text.replace('<parameter name="Frame Blending" id="305" flags="2" factoryID="1" value="0"',
                        '<parameter name="Frame Blending" id="305" flags="2" factoryID="1" value="1"', 1)
    open(project, "w").write(local_media(text, ["count24.mov"]))


def flow(plexa):
    """flow24.mov at half speed (48 frames of the 24-frame clip) with frame
    blending by optical flow: the element's "Frame Blending" set to Optical
    Flow and the render's frame-blending switch on."""
    project = os.path.join(HERE, "flow.plxn")
    halved = os.path.join(HERE, "flow-imported.plxn")
    run(plexa, "import", "--as-project", "--overwrite", "flow24.mov", "-o", halved)
    run(plexa, "edit", halved, "--speed", "flow24.mov=0.5", "-o", project, "--overwrite")
    os.remove(halved)
    text = open(project).read()
    text = text.replace('<parameter name="Frame Blending" id="305" flags="2" factoryID="1" value="0"',
                        '<parameter name="Frame Blending" id="305" flags="2" factoryID="1" value="3"', 1)
    text = text.replace("</sceneSettings>",
                        "</sceneSettings>\n\t\t<exportSettings>\n\t\t\t<frameBlendingMode>0</frameBlendingMode>\n"
                        "\t\t</exportSettings>", 1)
    text = text.replace("<duration>240</duration>", "<duration>48</duration>", 1)
    for tag in ("timeRange", "playRange"):
        text = re.sub(r'<%s offset="0 1 1 0" duration="[^"]*"/>' % tag,
                      '<%s offset="0 1 1 0" duration="48 24 1 0"/>' % tag, text, count=1)
    open(project, "w").write(local_media(text, ["flow24.mov"]))


def sequence(plexa):
    """count_0001.png .. count_0008.png as a sequence at 25 frames a second."""
    project = os.path.join(HERE, "sequence.plxn")
    run(plexa, "import", "--sequence", "--as-project", "--rate", "25", "--overwrite", "count_0001.png", "-o", project)
    text = open(project).read()
    text = re.sub(r"<pathURL>[^<]*/(count_[^<]*)</pathURL>", r"<pathURL>\1</pathURL>", text)
    open(project, "w").write(text)


def layers(plexa):
    """layers.psd imported by its layers (a group of them)."""
    project = os.path.join(HERE, "layers.plxn")
    run(plexa, "import", "--layer", "all", "--as-project", "--overwrite", "layers.psd", "-o", project)
    text = local_media(open(project).read(), ["layers.psd"])
    open(project, "w").write(text)


def set_position(block, x, y):
    """The element's own position (the first Position folder of the block)."""
    at = block.index('<parameter name="Position" id="101"')
    head, tail = block[:at], block[at:]
    for name, number, value in (("X", 1, x), ("Y", 2, y)):
        # A constant value, without the empty curve that would stand for it.
        tail = re.sub(r'(<parameter name="%s" id="%d" flags="65536" factoryID="28") value="0" default="0">\s*'
                      r'<curve[^>]*/>\s*</parameter>' % (name, number),
                      r'\1 value="%g" default="0"/>' % value, tail, count=1)
    return head + tail


def drop_zones(plexa):
    """A template of two drop zones over a 192 x 108 frame: a background zone
    of 96 x 54 (fit mode 0, fill opaque on, its default black) showing
    frame.png at a quarter of its width and half its height, centred at
    (-40, 20), and an empty 64 x 40 zone (its grid) centred at (56, -30)."""
    project = os.path.join(HERE, "dropzones.plxn")
    run(plexa, "import", "--as-project", "--overwrite", "frame.png", "-o", project)
    text = local_media(open(project).read(), ["frame.png"])
    start = text.index('<scenenode name="frame.png"')
    end = text.index("</scenenode>", start) + len("</scenenode>")
    zone = text[start:end]

    def drop(block, width, height, fit, fill=False):
        block = block.replace('<parameter name="Drop Zone" id="311" flags="128" factoryID="12" value="0"',
                              '<parameter name="Drop Zone" id="311" flags="128" factoryID="12" value="1"', 1)
        block = block.replace('<parameter name="Width" id="313" flags="2" factoryID="9" value="1"',
                              '<parameter name="Width" id="313" flags="2" factoryID="9" value="%d"' % width, 1)
        block = block.replace('<parameter name="Height" id="314" flags="2" factoryID="9" value="1"',
                              '<parameter name="Height" id="314" flags="2" factoryID="9" value="%d"' % height, 1)
        at = block.index('<parameter name="Fit Factor" id="318"')
        head, tail = block[:at], block[at:]
        fx, fy = fit if isinstance(fit, tuple) else (fit, fit)
        tail = re.sub(r'(name="X" id="1" flags="65536" factoryID="28") value="1"', r'\1 value="%g"' % fx, tail, count=1)
        tail = re.sub(r'(name="Y" id="2" flags="65536" factoryID="28") value="1"', r'\1 value="%g"' % fy, tail, count=1)
        if fill:
            # "Drop Fill Opaque" is written only when on; it takes the bool
            # factory of "Drop Zone" and goes before the zone's width.
            factory = re.search(r'<parameter name="Drop Zone" id="311" flags="\d+" factoryID="(\d+)"', head).group(1)
            at = tail.index('<parameter name="Width" id="313"')
            indent = tail[:at][tail[:at].rindex("\n") + 1:]
            tail = (tail[:at] + '<parameter name="Fill Opaque" id="328" flags="0" factoryID="%s" value="1" default="0"/>\n'
                    % factory + indent + tail[at:])
        return head + tail

    background = set_position(drop(zone, 96, 54, (0.25, 0.5), fill=True), -40, 20)
    empty = set_position(drop(zone, 64, 40, 1.0), 56, -30)
    empty = empty.replace('<scenenode name="frame.png" id="10006"', '<scenenode name="Drop Zone" id="10090"', 1)
    empty = re.sub(r'(<parameter name="Media" id="300" flags="\d+" factoryID="2") value="\d+" default="\d+"',
                   r'\1 value="0" default="0"', empty, count=1)
    empty = empty.replace('id="4294967292"', 'id="4294967290"')
    text = text[:start] + empty + "\n\t\t\t" + background + text[end:]
    open(project, "w").write(text)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    plexa, fixtures = (os.path.abspath(a) for a in sys.argv[1:])
    run(fixtures, HERE)
    movie(plexa)
    sequence(plexa)
    layers(plexa)
    drop_zones(plexa)
    flow(plexa)


if __name__ == "__main__":
    main()
