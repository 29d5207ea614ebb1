#!/usr/bin/env python3
"""Writes tone.wav (2 s of 16-bit stereo at 44.1 kHz: 440 Hz on the left, 660 Hz
on the right, both at half scale) and imports it as tone.plxn, a project of the
default format holding one audio layer.

    python3 samples/media/make-tone.py build/apps/plexa/plexa
"""
import math
import os
import re
import struct
import subprocess
import sys
import wave

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    plexa = os.path.abspath(sys.argv[1])
    rate = 44100
    with wave.open(os.path.join(HERE, "tone.wav"), "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(
            struct.pack("<hh", round(16384 * math.sin(2 * math.pi * 440 * i / rate)),
                        round(16384 * math.sin(2 * math.pi * 660 * i / rate)))
            for i in range(2 * rate)))
    subprocess.run([plexa, "import", "tone.wav", "-o", "tone.plxn", "--overwrite"], check=True, cwd=HERE)
    project = os.path.join(HERE, "tone.plxn")
    text = open(project).read()
    # The sound beside the project, found from wherever the samples are.
    text = re.sub(r"<pathURL>[^<]*/tone\.wav</pathURL>", "<pathURL>tone.wav</pathURL>", text)
    open(project, "w").write(text)


if __name__ == "__main__":
    main()
