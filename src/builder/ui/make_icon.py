#!/usr/bin/env python3
"""Draws packsmith.ico: a wooden crate with a blue arrow going into it, at 16, 24, 32, 48 and
64 pixels, as 32-bit pictures with alpha. Run it again after changing the drawing:
    python3 src/builder/ui/make_icon.py src/builder/ui/packsmith.ico
    python3 scripts/png_icon.py src/builder/ui/packsmith.ico   (smaller: the pictures as PNG)
"""
import struct
import sys

WOOD = (196, 140, 72)
WOOD_DARK = (128, 84, 36)
EDGE = (84, 52, 20)
ARROW = (24, 96, 200)
ARROW_EDGE = (12, 52, 120)


def draw(n):
    """Returns n*n RGBA pixels, top row first."""
    px = [[(0, 0, 0, 0)] * n for _ in range(n)]
    s = n / 16.0

    def rect(x0, y0, x1, y1, colour):
        for y in range(max(0, int(round(y0 * s))), min(n, int(round(y1 * s)))):
            for x in range(max(0, int(round(x0 * s))), min(n, int(round(x1 * s)))):
                px[y][x] = colour + (255,)

    # The crate: an outlined box with two planks and a diagonal brace.
    rect(1, 6, 15, 16, EDGE)
    rect(2, 7, 14, 15, WOOD)
    rect(2, 10.5, 14, 11.5, WOOD_DARK)
    for i in range(int(12 * s)):
        x = int(2 * s) + i
        y = int(15 * s) - 1 - int(i * 8 / 12)
        for t in range(max(1, int(s))):
            if 0 <= y - t < n and x < n:
                px[y - t][x] = WOOD_DARK + (255,)
    # The arrow, pointing down into the crate.
    rect(6, 0, 10, 5, ARROW_EDGE)
    rect(6.5, 0, 9.5, 5, ARROW)
    for row in range(int(5 * s)):
        y = int(4 * s) + row
        half = int(4.5 * s) - row
        if half <= 0 or y >= n:
            break
        for x in range(int(8 * s) - half, int(8 * s) + half):
            edge = x in (int(8 * s) - half, int(8 * s) + half - 1)
            px[y][x] = (ARROW_EDGE if edge else ARROW) + (255,)
    return px


def bmp_entry(n):
    px = draw(n)
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(bytes((b, g, r, a)) for row in reversed(px) for (r, g, b, a) in row)
    mask_row = ((n + 31) // 32) * 4
    mask = b"\0" * (mask_row * n)  # the alpha channel decides
    return header + colour + mask


def main(out):
    sizes = [16, 24, 32, 48, 64]
    images = [bmp_entry(n) for n in sizes]
    data = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for n, image in zip(sizes, images):
        data += struct.pack("<BBBBHHII", n, n, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(out, "wb") as f:
        f.write(data + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "packsmith.ico")
