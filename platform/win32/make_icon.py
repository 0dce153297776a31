#!/usr/bin/env python3
"""Writes the program's icon file from its picture.

    make_icon.py <icon.bmp> <out.ico>

The picture is one of the set's BMPs (uncompressed, 4 bits per pixel, read by
tools/bmp4.py). As with every picture of the program, its background colour (the
top-left pixel's) is transparent. The icon holds the picture at its own size as a 32-bit image with an
alpha channel and the AND mask that older systems use.
"""
import os
import struct
import sys

sys.dont_write_bytecode = True  # no compiled modules in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import bmp4  # noqa: E402


def read_bmp(path):
    """(width, height, rows of (r, g, b) from the top) of a picture of the set."""
    bmp = bmp4.read(path)
    colours = bmp.colours()
    rows = []
    for y in range(bmp.height):
        rows.append([(c >> 16, (c >> 8) & 0xFF, c & 0xFF)
                     for c in colours[y * bmp.width:(y + 1) * bmp.width]])
    return bmp.width, bmp.height, rows


def make_ico(width, height, rows):
    key = rows[0][0]
    xor = bytearray()
    for y in reversed(range(height)):  # bottom-up, as in a BMP
        for r, g, b in rows[y]:
            xor += bytes((b, g, r, 0 if (r, g, b) == key else 255))
    mask_stride = (width + 31) // 32 * 4
    mask = bytearray()
    for y in reversed(range(height)):
        line = bytearray(mask_stride)
        for x, pixel in enumerate(rows[y]):
            if pixel == key:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = header + xor + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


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
