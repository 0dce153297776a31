#!/usr/bin/env python3
"""Writes the program's icon file from its picture.

    make_icon.py <icon.bmp> <out.ico>

The picture is one of the set's BMPs (uncompressed, 4 bits per pixel, read by
tools/bmp4.py). As with every picture of the program, its background colour (the
top-left pixel's) is transparent.

The icon holds the sizes Windows asks for: 16, 24, 32, 48 and 256 pixels. Each is
the 32-pixel art scaled by a whole number, so that the pixel art stays crisp (no
pixel is a blend of two, none is wider than its neighbours): the largest of the
enlargements x1, x2, ... and the reductions 1/2, 1/3, ... that fits, centred on a
transparent square:
  16   1/2 (every second pixel of the art), filling the square
  24   1/2, the 16-pixel picture with a 4-pixel margin
  32   the art itself
  48   the art itself with an 8-pixel margin (1.5x is no whole number)
  256  x8, each pixel of the art an 8-pixel block
A reduction keeps the pixel at the centre of each cell of the art, as the desktop
icons of the Linux package do (tools/make_icons.py).

Up to 48 pixels an image is a 32-bit BMP with an alpha channel and the AND mask
older systems use; the 256-pixel one is a PNG, as Windows stores its large icons.
"""
import os
import struct
import sys

sys.dont_write_bytecode = True  # no compiled modules in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import bmp4  # noqa: E402
import png  # noqa: E402

SIZES = (16, 24, 32, 48, 256)
PNG_FROM = 256  # sizes from here on are stored as PNG


def read_bmp(path):
    """(width, height, rows of (r, g, b) from the top) of a picture of the set."""
    bmp = bmp4.read(path)
    colours = bmp.colours()
    rows = []
    for y in range(bmp.height):
        rows.append([(c >> 16, (c >> 8) & 0xFF, c & 0xFF)
                     for c in colours[y * bmp.width:(y + 1) * bmp.width]])
    return bmp.width, bmp.height, rows


def scale_for(art, size):
    """(multiplier, divisor) of the largest whole-number scaling of `art` pixels that fits `size`."""
    if size >= art:
        return size // art, 1
    divisor = -(-art // size)  # the smallest reduction that fits
    return 1, divisor


def scaled(width, height, rows, size):
    """The art scaled into a size x size square: rows of (r, g, b) or None (transparent)."""
    key = rows[0][0]
    mul, div = scale_for(max(width, height), size)
    w, h = width * mul // div, height * mul // div
    left, top = (size - w) // 2, (size - h) // 2
    out = [[None] * size for _ in range(size)]
    for y in range(h):
        sy = (y // mul) * div + div // 2
        for x in range(w):
            pixel = rows[sy][(x // mul) * div + div // 2]
            out[top + y][left + x] = None if pixel == key else pixel
    return out


def bmp_image(size, pixels):
    """An icon image as a 32-bit DIB: BGRA rows bottom-up, then the AND mask."""
    xor = bytearray()
    for row in reversed(pixels):
        for p in row:
            xor += bytes((0, 0, 0, 0)) if p is None else bytes((p[2], p[1], p[0], 255))
    mask_stride = (size + 31) // 32 * 4
    mask = bytearray()
    for row in reversed(pixels):
        line = bytearray(mask_stride)
        for x, p in enumerate(row):
            if p is None:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return header + xor + mask


def png_image(size, pixels):
    rgba = [0 if p is None else (p[0] << 24) | (p[1] << 16) | (p[2] << 8) | 0xFF for row in pixels for p in row]
    return png.png_bytes(size, size, rgba)


def make_ico(width, height, rows, sizes=SIZES):
    images = []
    for size in sizes:
        pixels = scaled(width, height, rows, size)
        images.append((size, png_image(size, pixels) if size >= PNG_FROM else bmp_image(size, pixels)))
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, image in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return directory + entries + b"".join(image for _, image in images)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    try:
        width, height, rows = read_bmp(sys.argv[1])
    except bmp4.BmpError as e:
        sys.exit(f"make_icon: {e}")
    if width > 256 or height > 256:
        sys.exit(f"{sys.argv[1]}: {width}x{height} is too large for an icon")
    with open(sys.argv[2], "wb") as f:
        f.write(make_ico(width, height, rows))


if __name__ == "__main__":
    main()
