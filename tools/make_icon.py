#!/usr/bin/env python3
"""Draws the application icon: a dark outlined rounded square holding lines of
text, a pencil at the lower right, on a light background. Writes one 32 x 32,
32-bit, fully opaque image with its AND mask as an .ico file.

    tools/make_icon.py app/pennwick.ico
    tools/make_icon.py --solid RRGGBB OUT.ico   (a flat square, for tests)
"""
import struct
import sys

SIZE = 32
BACKGROUND = (0xEE, 0xF3, 0xF8)
PAPER = (0xFF, 0xFF, 0xFF)
OUTLINE = (0x23, 0x2F, 0x3E)
TEXT = (0x7A, 0x86, 0x94)
PENCIL = (0xF2, 0xB1, 0x34)
PENCIL_EDGE = (0x9A, 0x5B, 0x10)
TIP = (0x23, 0x2F, 0x3E)


def inside_rounded(x, y, left, top, right, bottom, radius):
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def draw():
    px = [[BACKGROUND] * SIZE for _ in range(SIZE)]
    for y in range(SIZE):
        for x in range(SIZE):
            if inside_rounded(x, y, 2, 2, 25, 27, 4):
                inner = inside_rounded(x, y, 4, 4, 23, 25, 2)
                px[y][x] = PAPER if inner else OUTLINE
    for y in (8, 12, 16, 20):
        for x in range(7, 21 if y != 20 else 15):
            px[y][x] = TEXT
    # The pencil: a diagonal band from the lower right corner up and left.
    for y in range(SIZE):
        for x in range(SIZE):
            along = x + y        # distance along the pencil
            across = x - y       # distance across it
            if 38 <= along <= 60 and -3 <= across <= 3 and x < 31 and y < 31:
                edge = abs(across) == 3
                px[y][x] = PENCIL_EDGE if edge else PENCIL
            elif 33 <= along < 38 and abs(across) <= (along - 33) * 3 // 5:
                px[y][x] = TIP
    return px


def ico(px):
    rows = b"".join(
        bytes(c for (r, g, b) in [px[y][x]] for c in (b, g, r, 0xFF))
        for y in reversed(range(SIZE)) for x in range(SIZE))
    mask = bytes(SIZE * SIZE // 8)  # every pixel opaque
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(rows) + len(mask), 0, 0, 0, 0)
    image = header + rows + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


if __name__ == "__main__":
    if sys.argv[1] == "--solid":
        colour = tuple(bytes.fromhex(sys.argv[2]))
        pixels, out = [[colour] * SIZE for _ in range(SIZE)], sys.argv[3]
    else:
        pixels, out = draw(), sys.argv[1]
    with open(out, "wb") as f:
        f.write(ico(pixels))
