# Writes the seed archives of the style preview cache target:
#   python3 fuzz/stylepreviewcache/make-seeds.py fuzz/stylepreviewcache/corpus
import struct, zlib, sys, os
def png(w, h, rgba):
    raw = b''.join(b'\x00' + bytes(rgba) * w for _ in range(h))
    def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')
def u32(v): return struct.pack('<I', v)
def f64(v): return struct.pack('<d', v)
def b(s): return u32(len(s)) + s
def archive(version, images):
    out = b'PLXTSPC\n' + u32(1) + b(version) + u32(len(images))
    for name, w, h, p in images:
        out += b(name) + f64(w) + f64(h) + b(p)
    return out
d = sys.argv[1]
two = archive(b'1.0.0', [(b'Basic.plxn', 4, 2, png(8, 4, (255, 255, 255, 255))), (b'Title.plxn', 3, 1, png(6, 2, (200, 10, 10, 128)))])
open(os.path.join(d, 'two-images.archive'), 'wb').write(two)
open(os.path.join(d, 'empty.archive'), 'wb').write(archive(b'1.0.0', []))
open(os.path.join(d, 'older-version.archive'), 'wb').write(archive(b'0.9', [(b'Old.plxn', 2, 2, png(4, 4, (0, 0, 0, 255)))]))
open(os.path.join(d, 'cut-inside-an-image.archive'), 'wb').write(two[:-10])
