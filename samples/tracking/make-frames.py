#!/usr/bin/env python3
"""Writes the frames of the tracking samples, 24 grey PNGs each:
disc_0001.png .. disc_0024.png (128 x 96): a textured disc of radius 13
whose centre moves from (40, 40) by (1.5, 0.5) pixels a frame (image
coordinates, y down) over a noise background; shake_0001.png ..
shake_0024.png (128 x 96): one noise picture moved 8 pixels right on every
odd frame, the camera shaking by 8; square.png: a white 10 x 10 square."""

import math
import struct
import sys
import zlib


def lattice(i, j, seed):
    h = (i * 374761393 + j * 668265263 + seed * 2246822519) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0


def noise(x, y, cell, seed):
    u, v = x / cell, y / cell
    i, j = math.floor(u), math.floor(v)
    fu, fv = u - i, v - j
    su, sv = fu * fu * (3 - 2 * fu), fv * fv * (3 - 2 * fv)
    a, b = lattice(i, j, seed), lattice(i + 1, j, seed)
    c, d = lattice(i, j + 1, seed), lattice(i + 1, j + 1, seed)
    return a + (b - a) * su + (c - a) * sv + (a - b - c + d) * su * sv


def png(path, w, h, grey):
    raw = b"".join(b"\0" + bytes(grey[y * w:(y + 1) * w]) for y in range(h))
    chunk = lambda kind, data: (struct.pack(">I", len(data)) + kind + data +
                                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 0, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


W, H, R = 128, 96, 13.0


def disc_centre(f):
    return 40 + 1.5 * f, 40 + 0.5 * f


def disc(f):
    cx, cy = disc_centre(f)
    out = []
    for row in range(H):
        for col in range(W):
            s = 0.0
            for j in range(4):
                for i in range(4):
                    x, y = col + (i + 0.5) / 4, row + (j + 0.5) / 4
                    dx, dy = x - cx, y - cy
                    if dx * dx + dy * dy <= R * R:
                        s += 0.6 + 0.25 * noise(dx + 40, dy + 40, 4, 11)
                    else:
                        s += 0.1 + 0.3 * noise(x + 100, y + 100, 6, 3)
            out.append(int(round(s / 16 * 255)))
    return out


def shake(f):
    dx = 8 if f % 2 else 0
    return [int(round((0.2 + 0.6 * noise(col - dx + 7, row + 5, 7, 5)) * 255)) for row in range(H) for col in range(W)]


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    png(f"{folder}/square.png", 10, 10, [255] * 100)
    for f in range(24):
        png(f"{folder}/disc_{f + 1:04d}.png", W, H, disc(f))
        png(f"{folder}/shake_{f + 1:04d}.png", W, H, shake(f))
