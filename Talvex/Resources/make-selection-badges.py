#!/usr/bin/env python3
"""Makes the icon grid's two selection backgrounds, drawn stretched over a
selected cell: M_Library_IconView-Selection_Normal.png (the grid has the keys)
and M_Library_IconView-Selection_Inactive.png (it has not). Each is a 96 x 96
rounded rectangle (radius 10, one pixel clear at the edge, 4 x 4 samples per
pixel at the rim) in one colour. Run from this folder."""

import math
import struct
import zlib


def write_png(path, w, h, pixel):
    raw = b''
    for y in range(h):
        raw += b'\x00' + b''.join(bytes(pixel(x, y)) for x in range(w))

    def chunk(kind, data):
        body = struct.pack('>I', len(data)) + kind + data
        return body + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def badge(color, w=96, h=96, r=10.0):
    def pixel(x, y):
        covered = 0
        for sy in range(4):
            for sx in range(4):
                px, py = x + (sx + 0.5) / 4, y + (sy + 0.5) / 4
                qx = min(max(px, 1 + r), w - 1 - r)
                qy = min(max(py, 1 + r), h - 1 - r)
                if 1 <= px <= w - 1 and 1 <= py <= h - 1 and (px - qx) ** 2 + (py - qy) ** 2 <= r * r:
                    covered += 1
        return (color[0], color[1], color[2], round(color[3] * covered / 16))
    return pixel


write_png('M_Library_IconView-Selection_Normal.png', 96, 96, badge((64, 104, 168, 220)))
write_png('M_Library_IconView-Selection_Inactive.png', 96, 96, badge((88, 88, 88, 220)))
