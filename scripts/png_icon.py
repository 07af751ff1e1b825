#!/usr/bin/env python3
"""Rewrites the 32-bit pictures of a Windows icon (.ico) as PNG pictures, in place.

    python3 scripts/png_icon.py src/installer/ui/setup.ico

Windows (Vista and later) and Wine read PNG pictures in icons at every size. An uncompressed
32-bit picture costs width * height * 4 bytes plus its mask; the PNG of the same pixels is a
fraction of that, and every program carries its icon into every download. Pictures that are
already PNG, or not 32-bit, are kept as they are.
"""
import struct
import sys
import zlib


def png(width, height, rows):
    """rows: top-down, each width*4 bytes RGBA."""
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    raw = b''.join(b'\x00' + r for r in rows)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def convert(image):
    if image[:8] == b'\x89PNG\r\n\x1a\n':
        return image
    size, width, height2, planes, bits, compression = struct.unpack('<IiiHHI', image[:20])
    if bits != 32 or compression != 0:
        return image
    height = height2 // 2
    stride = width * 4
    pixels = image[size:size + stride * height]
    rows = []
    for y in range(height - 1, -1, -1):  # the picture is stored bottom-up
        bgra = pixels[y * stride:(y + 1) * stride]
        rgba = bytearray(stride)
        rgba[0::4], rgba[1::4], rgba[2::4], rgba[3::4] = bgra[2::4], bgra[1::4], bgra[0::4], bgra[3::4]
        rows.append(bytes(rgba))
    return png(width, height, rows)


def main(path):
    data = open(path, 'rb').read()
    reserved, kind, count = struct.unpack('<HHH', data[:6])
    entries = [list(struct.unpack('<BBBBHHII', data[6 + 16 * i:22 + 16 * i])) for i in range(count)]
    images = [convert(data[e[7]:e[7] + e[6]]) for e in entries]
    offset = 6 + 16 * count
    out = struct.pack('<HHH', reserved, kind, count)
    for e, image in zip(entries, images):
        e[6], e[7] = len(image), offset
        offset += len(image)
        out += struct.pack('<BBBBHHII', *e)
    out += b''.join(images)
    open(path, 'wb').write(out)
    print(f'{path}: {len(data)} -> {len(out)} bytes')


if __name__ == '__main__':
    for p in sys.argv[1:]:
        main(p)
