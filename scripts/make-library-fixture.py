#!/usr/bin/env python3
"""Writes the library fixture of the library tests: tests/data/library.

Four roots (user, legacy, global, bundle), each with the library's folder
names; the Content folder lies in two roots. Run from the checkout's top:
    python3 scripts/make-library-fixture.py
The files are small and made from nothing but this script, so the fixture can
be rebuilt exactly.
"""
import os
import shutil
import struct
import zlib

TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "library")


def png(width, height, rgb):
    """A tiny opaque RGB PNG of one colour."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    row = b"\x00" + bytes(rgb) * width
    raw = row * height
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def plxl(description, theme="", scene=False):
    """A library object file as the library writes it: the root's children
    indented by one tab."""
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<qvml version="5.10">']
    lines.append("\t<description>%s</description>" % description)
    if theme:
        lines.append("\t<theme>%s</theme>" % theme)
    if scene:
        lines.append("\t<scene>")
        lines.append("\t</scene>")
    lines.append("</qvml>")
    return "\n".join(lines) + "\n"


def write(path, data):
    full = os.path.join(TOP, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(full, mode) as f:
        f.write(data)


def main():
    if os.path.isdir(TOP):
        shutil.rmtree(TOP)
    # user root
    write("user/Content.localized/Logo.plxl", plxl("The user's logo", theme="Bold"))
    write("user/Content.localized/Logo.png", png(8, 4, (200, 40, 40)))
    write("user/Content.localized/notes.txt", "Notes of the library.\n")
    write("user/Content.localized/readme.rtf", "{\\rtf1\\ansi Read me.}\n")
    write("user/Content.localized/data.bin", "no reader takes this\n")
    write("user/Content.localized/broken.plxl", "<qvml version=\"5.10\"><description>cut")
    write("user/Content.localized/secret.txt", "hidden by .hidden\n")
    write("user/Content.localized/.hidden", "secret.txt\n\n")
    write("user/Content.localized/.dotfile.txt", "dot files are never listed\n")
    for n in range(1, 6):
        write("user/Content.localized/Stills/clip.%04d.png" % n, png(4, 4, (n * 40, 100, 100)))
    write("user/Content.localized/Stills/Wide.png", png(32, 8, (10, 200, 10)))
    write("user/Content.localized/Stills/Tall.png", png(6, 30, (10, 10, 200)))
    os.symlink("..", os.path.join(TOP, "user/Content.localized/Stills/loop"))
    write("user/Content.localized/Described.plxl", plxl("First line&#xA;second line", theme="Calm"))
    write("user/Behaviors.localized/My Spin.plxl", plxl("A spin of my own"))
    # legacy user root
    write("legacy/Content.localized/old.txt", "from the earlier library\n")
    # machine-wide root: Logo.png beside Logo.plxl is the object's icon, hidden here
    write("global/Content.localized/Shared Logo.plxl", plxl("A shared logo", scene=True))
    write("global/Content.localized/Shared Logo.png", png(8, 8, (40, 40, 200)))
    write("global/Content.localized/Lonely.png", png(8, 8, (40, 200, 200)))
    write("global/Gradients.localized/Sunset.txt", "a gradient stand-in\n")
    # application bundle root
    write("bundle/Content.localized/Bundled.txt", "shipped with the application\n")


if __name__ == "__main__":
    main()
