#!/usr/bin/env python3
"""Writes pages.pdf (three 200 x 100 point pages, each a background and a
slanted band in colours of its own) and, with the plexa given, pdf-page2.plxn:
the document imported as a project, showing page 2 at 400 %.

    python3 samples/media/make-pages.py build/apps/plexa/plexa
"""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# (background, band) per page, as 0..255 sRGB.
PAGES = [((230, 204, 51), (26, 77, 204)),
         ((51, 179, 77), (204, 26, 51)),
         ((230, 230, 230), (26, 26, 26))]


def pdf():
    objects = ["<< /Type /Catalog /Pages 2 0 R >>",
               "<< /Type /Pages /Kids [%s] /Count %d >>"
               % (" ".join("%d 0 R" % (3 + 2 * i) for i in range(len(PAGES))), len(PAGES))]
    for i, (bg, band) in enumerate(PAGES):
        c = lambda v: " ".join("%.4f" % (x / 255.0) for x in v)
        stream = ("%s rg 0 0 200 100 re f\n%s rg 40 0 m 80 0 l 160 100 l 120 100 l h f\n" % (c(bg), c(band)))
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents %d 0 R >>" % (4 + 2 * i))
        objects.append("<< /Length %d >>\nstream\n%sendstream" % (len(stream), stream))
    out = "%PDF-1.4\n"
    offsets = []
    for n, o in enumerate(objects):
        offsets.append(len(out))
        out += "%d 0 obj\n%s\nendobj\n" % (n + 1, o)
    xref = len(out)
    out += "xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += "".join("%010d 00000 n \n" % o for o in offsets)
    out += "trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return out


def main():
    with open(os.path.join(HERE, "pages.pdf"), "w") as f:
        f.write(pdf())
    if len(sys.argv) < 2:
        return
    project = os.path.join(HERE, "pdf-page2.plxn")
    subprocess.run([sys.argv[1], "import", "--as-project", "--overwrite", os.path.join(HERE, "pages.pdf"),
                    "-o", project], check=True)
    text = open(project).read()
    text = text.replace('id="301" flags="0" factoryID="9" value="1"', 'id="301" flags="0" factoryID="9" value="2"', 1)
    # The element's own scale (the first Scale folder) to 400 %.
    at = text.index('<parameter name="Scale" id="105"')
    head, tail = text[:at], text[at:]
    tail = re.sub(r'(name="[XY]" id="[12]" flags="65536" factoryID="28") value="1"', r'\1 value="4"', tail, count=2)
    # The media beside the project, found from wherever the samples are.
    text = re.sub(r"<pathURL>[^<]*pages\.pdf</pathURL>", "<pathURL>pages.pdf</pathURL>", head + tail)
    # The page drawn at the scale it is seen at, not at its own size.
    text = text.replace('id="113" flags="0" factoryID="12" value="1"', 'id="113" flags="0" factoryID="12" value="0"', 1)
    with open(project, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
