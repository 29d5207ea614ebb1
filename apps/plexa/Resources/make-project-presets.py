#!/usr/bin/env python3
"""Writes the built-in project presets of the application bundle into
en.lproj/Presets/Project beside this script: one XML property list per
preset, named after the preset. Run it after changing the table below; the
files are kept in the repository.

Field dominance: 0 none, 1 upper field first, 2 lower field first.
Projection: 0 not a 360 project, 1 equirectangular 360.
Tags are fixed (derived from the names), so a preset keeps its identity
from one build to the next."""

import os
import uuid

NAMESPACE = uuid.UUID("6B1E2C3A-9D4F-4E51-8A7B-2C0F5D3E9A41")

# name, width, height, pixel aspect, field dominance, frame rate, projection,
# regional default, description
PRESETS = [
    ("HD 1080p 23.98", 1920, 1080, 1.0, 0, 23.98, 0, False, "Full HD, progressive, film rate for NTSC regions."),
    ("HD 1080p 24", 1920, 1080, 1.0, 0, 24.0, 0, False, "Full HD, progressive, cinema rate."),
    ("HD 1080p 25", 1920, 1080, 1.0, 0, 25.0, 0, False, "Full HD, progressive, PAL regions."),
    ("HD 1080p 29.97", 1920, 1080, 1.0, 0, 29.97, 0, True, "Full HD, progressive, NTSC regions."),
    ("HD 1080p 30", 1920, 1080, 1.0, 0, 30.0, 0, False, "Full HD, progressive, 30 frames per second."),
    ("HD 1080p 50", 1920, 1080, 1.0, 0, 50.0, 0, False, "Full HD, progressive, high frame rate for PAL regions."),
    ("HD 1080p 59.94", 1920, 1080, 1.0, 0, 59.94, 0, False, "Full HD, progressive, high frame rate for NTSC regions."),
    ("HD 1080i 25", 1920, 1080, 1.0, 1, 25.0, 0, False, "Full HD, interlaced upper field first, PAL regions."),
    ("HD 1080i 29.97", 1920, 1080, 1.0, 1, 29.97, 0, False, "Full HD, interlaced upper field first, NTSC regions."),
    ("HD 720p 25", 1280, 720, 1.0, 0, 25.0, 0, False, "HD 720, progressive, PAL regions."),
    ("HD 720p 29.97", 1280, 720, 1.0, 0, 29.97, 0, False, "HD 720, progressive, NTSC regions."),
    ("HD 720p 59.94", 1280, 720, 1.0, 0, 59.94, 0, False, "HD 720, progressive, high frame rate."),
    ("UHD 4K 23.98", 3840, 2160, 1.0, 0, 23.98, 0, False, "Ultra HD, progressive, film rate for NTSC regions."),
    ("UHD 4K 25", 3840, 2160, 1.0, 0, 25.0, 0, False, "Ultra HD, progressive, PAL regions."),
    ("UHD 4K 29.97", 3840, 2160, 1.0, 0, 29.97, 0, False, "Ultra HD, progressive, NTSC regions."),
    ("UHD 4K 59.94", 3840, 2160, 1.0, 0, 59.94, 0, False, "Ultra HD, progressive, high frame rate."),
    ("DCI 4K 24", 4096, 2160, 1.0, 0, 24.0, 0, False, "Digital cinema 4K, progressive."),
    ("Square 1080 29.97", 1080, 1080, 1.0, 0, 29.97, 0, False, "Square frame for social media."),
    ("Vertical 1080x1920 29.97", 1080, 1920, 1.0, 0, 29.97, 0, False, "Vertical frame for phones."),
    ("Portrait 1080x1350 29.97", 1080, 1350, 1.0, 0, 29.97, 0, False, "Four by five portrait frame for social media."),
    ("NTSC DV", 720, 480, 10.0 / 11.0, 2, 29.97, 0, False, "Standard definition, NTSC, lower field first."),
    ("PAL DV", 720, 576, 16.0 / 15.0, 2, 25.0, 0, False, "Standard definition, PAL, lower field first."),
    ("360 Video 4K 29.97", 3840, 1920, 1.0, 0, 29.97, 1, False, "Equirectangular 360° video, monoscopic."),
]


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def real(value):
    text = repr(float(value))
    return text


def write(folder, preset):
    name, width, height, aspect, field, rate, projection, regional, description = preset
    entries = {
        "Description": ("string", escape(description)),
        "DisplayName": ("string", escape(name)),
        "FieldDominance": ("integer", str(field)),
        "FrameRate": ("real", real(rate)),
        "Height": ("integer", str(height)),
        "IsHidden": ("bool", False),
        "IsRegionalDefault": ("bool", regional),
        "PixelAspect": ("real", real(aspect)),
        "Projection": ("integer", str(projection)),
        "Width": ("integer", str(width)),
        "tag": ("string", str(uuid.uuid5(NAMESPACE, name)).upper()),
    }
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<plist version="1.0">', "<dict>"]
    for key in sorted(entries):
        kind, value = entries[key]
        lines.append("\t<key>%s</key>" % key)
        if kind == "bool":
            lines.append("\t<%s/>" % ("true" if value else "false"))
        else:
            lines.append("\t<%s>%s</%s>" % (kind, value, kind))
    lines += ["</dict>", "</plist>", ""]
    with open(os.path.join(folder, name + ".preset"), "w", encoding="utf-8") as out:
        out.write("\n".join(lines))


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "en.lproj", "Presets", "Project")
    os.makedirs(folder, exist_ok=True)
    for existing in os.listdir(folder):
        if existing.endswith(".preset"):
            os.remove(os.path.join(folder, existing))
    for preset in PRESETS:
        write(folder, preset)


if __name__ == "__main__":
    main()
