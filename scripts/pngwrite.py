"""The one PNG writer of the image scripts: 8-bit RGBA, rows of bytes."""

import struct
import zlib


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def png_from_scanlines(w, h, data, colour_type=6):
    """`data`: the filtered scanlines (each row led by its filter byte)."""
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, colour_type, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(data, 9)) + chunk(b"IEND", b""))


def png(w, h, rows):
    """`rows`: h rows of 4 × w bytes, top row first."""
    return png_from_scanlines(w, h, b"".join(b"\x00" + bytes(r) for r in rows))
