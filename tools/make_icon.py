#!/usr/bin/env python3
"""Draws the product mark and writes it as an icon file.

The mark is a rounded blue tile with a white ring and a tail, a letter-like Q. It can be drawn
at 16, 32 and 48 pixels square, each in 16 colours (4 bits, the standard palette) and in 32-bit
colour with an alpha channel. By default the file holds all six images: the product's
installed programs show on every Windows version at every size.

The setup asks for fewer, because every image is carried in its executable: "16:4 32:4", the
16-colour images at the two sizes that every Windows version shows (the small icon of the
taskbar and of lists, the large icon of Alt+Tab, the desktop and the message box), in the form
that Windows 95 to 2000 display at any colour depth. A 32-bit image costs 1,128 bytes at
16 pixels, 4,264 at 32 and 9,640 at 48; a 48-pixel image is shown only by Windows XP and later
in their larger views, which scale the 32-pixel image instead.

Usage: make_icon.py OUTPUT.ico [SIZE:BITS ...]   (BITS 4 or 32; default all six)
"""
import math
import struct
import sys

SIZES = (48, 32, 16)
SAMPLES = 4  # per pixel and axis: the edges are smoothed by averaging 16 samples

TOP = (0x4A, 0x9C, 0xF0)     # the tile's gradient, light at the top
BOTTOM = (0x12, 0x4C, 0xB4)  # and deep at the bottom
MARK = (0xFF, 0xFF, 0xFF)

# The 16 colours of the standard palette, in their usual order.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


def in_tile(x, y):
    """The rounded square, in unit coordinates."""
    margin, radius = 0.03, 0.2
    lo, hi = margin + radius, 1 - margin - radius
    cx = min(max(x, lo), hi)
    cy = min(max(y, lo), hi)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 and margin <= x <= 1 - margin and margin <= y <= 1 - margin


def in_mark(x, y):
    """A ring with a short tail leaving it at the lower right."""
    cx, cy = 0.47, 0.46
    r = math.hypot(x - cx, y - cy)
    if 0.155 <= r <= 0.275:
        return True
    # The tail: a thick stroke along the diagonal, from inside the ring outwards.
    ax, ay, bx, by, half_width = 0.53, 0.55, 0.71, 0.75, 0.07
    dx, dy = bx - ax, by - ay
    t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)
    if 0 <= t <= 1:
        px, py = ax + t * dx, ay + t * dy
        return math.hypot(x - px, y - py) <= half_width
    return False


def shade(x, y):
    """The colour and opacity (0 or 1) of one sample point."""
    if not in_tile(x, y):
        return (0, 0, 0), 0
    if in_mark(x, y):
        return MARK, 1
    t = y
    return tuple(round(a + (b - a) * t) for a, b in zip(TOP, BOTTOM)), 1


def render(size):
    """Rows of pixels, top row first: (r, g, b, a, mark share, tile share), colours not
    premultiplied, shares of the pixel's samples that fall on the mark and on the tile."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            total = [0, 0, 0]
            covered = marked = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    colour, alpha = shade(x, y)
                    if alpha:
                        covered += 1
                        marked += colour == MARK
                        for i in range(3):
                            total[i] += colour[i]
            colour = tuple(round(c / covered) for c in total) if covered else (0, 0, 0)
            samples = SAMPLES ** 2
            row.append(colour + (round(255 * covered / samples), marked / samples, covered / samples))
        rows.append(row)
    return rows


def palette_index(pixel):
    """The 16-colour form of an opaque pixel: a blue tile with a navy rim, the mark in white,
    its edge in silver."""
    mark, tile = pixel[4], pixel[5]
    if mark >= 0.6 * tile:
        return 15  # white
    if mark >= 0.25 * tile:
        return 7  # silver
    if tile < 1:
        return 4  # navy, where the tile's rounded edge cuts the pixel
    return 12  # blue


def stride(bits):
    return (bits + 31) // 32 * 4


def and_mask(rows, size):
    """One bit per pixel, set where the pixel is transparent; bottom row first."""
    data = b""
    for row in reversed(rows):
        bits = bytearray(stride(size))
        for x, pixel in enumerate(row):
            if pixel[3] < 128:
                bits[x // 8] |= 0x80 >> (x % 8)
        data += bytes(bits)
    return data


def bitmap_header(size, bits, colours, image_bytes):
    # The height counts the colour bitmap and the mask.
    return struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, bits, 0, image_bytes, 0, 0, colours, 0)


def image_4bit(rows, size):
    pixels = b""
    for row in reversed(rows):
        line = bytearray(stride(size * 4))
        for x, pixel in enumerate(row):
            index = palette_index(pixel) if pixel[3] >= 128 else 0
            line[x // 2] |= index << (4 if x % 2 == 0 else 0)
        pixels += bytes(line)
    mask = and_mask(rows, size)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    return bitmap_header(size, 4, 16, len(pixels) + len(mask)) + palette + pixels + mask


def image_32bit(rows, size):
    pixels = b"".join(struct.pack("<BBBB", p[2], p[1], p[0], p[3]) for row in reversed(rows) for p in row)
    mask = and_mask(rows, size)
    return bitmap_header(size, 32, 0, len(pixels) + len(mask)) + pixels + mask


def icon_file(chosen):
    images = []  # (size, colour count byte, bits per pixel, data)
    for size in SIZES:
        rows = render(size)
        if (size, 4) in chosen:
            images.append((size, 16, 4, image_4bit(rows, size)))
        if (size, 32) in chosen:
            images.append((size, 0, 32, image_32bit(rows, size)))
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    directory = b""
    for size, colours, bits, data in images:
        directory += struct.pack("<BBBBHHII", size, size, colours, 0, 1, bits, len(data), offset)
        offset += len(data)
    return header + directory + b"".join(data for *_, data in images)


def main():
    import os

    if len(sys.argv) < 2:
        sys.exit("usage: make_icon.py OUTPUT.ico [SIZE:BITS ...]")
    output = sys.argv[1]
    every = {(size, bits) for size in SIZES for bits in (4, 32)}
    chosen = {tuple(int(n) for n in image.split(":")) for image in sys.argv[2:]} or every
    if not chosen <= every:
        sys.exit("make_icon.py: the images are SIZE:BITS with SIZE 16, 32 or 48 and BITS 4 or 32")
    temporary = output + ".tmp"
    with open(temporary, "wb") as f:
        f.write(icon_file(chosen))
    os.replace(temporary, output)


if __name__ == "__main__":
    main()
