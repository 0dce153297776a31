#!/usr/bin/env python3
"""Writes the program's icon file from its picture.

    make_icon.py <icon.bmp> <out.ico>

The picture is an uncompressed BMP (1, 4, 8, 24 or 32 bits per pixel). As with
every picture of the program, its background colour (the top-left pixel's) is
transparent. The icon holds the picture at its own size as a 32-bit image with an
alpha channel and the AND mask that older systems use.
"""
import struct
import sys


def read_bmp(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"BM":
        raise ValueError(f"{path}: not a BMP file")
    off_bits = struct.unpack_from("<I", data, 10)[0]
    size, width, height, _planes, bpp, compression = struct.unpack_from("<IiiHHI", data, 14)
    if compression not in (0, 3) or bpp not in (1, 4, 8, 24, 32):
        raise ValueError(f"{path}: unsupported BMP ({bpp} bits, compression {compression})")
    colours = struct.unpack_from("<I", data, 14 + 32)[0] or (1 << bpp if bpp <= 8 else 0)
    palette = [struct.unpack_from("<BBBx", data, 14 + size + 4 * i) for i in range(colours)]
    top_down = height < 0
    height = abs(height)
    stride = (width * bpp + 31) // 32 * 4
    rows = []
    for y in range(height):
        row_start = off_bits + (y if top_down else height - 1 - y) * stride
        row = []
        for x in range(width):
            if bpp <= 8:
                bit = x * bpp
                byte = data[row_start + bit // 8]
                index = (byte >> (8 - bpp - bit % 8)) & ((1 << bpp) - 1)
                b, g, r = palette[index]
            else:
                b, g, r = data[row_start + x * (bpp // 8): row_start + x * (bpp // 8) + 3]
            row.append((r, g, b))
        rows.append(row)
    return width, height, rows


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
    width, height, rows = read_bmp(sys.argv[1])
    if width > 256 or height > 256:
        sys.exit(f"{sys.argv[1]}: {width}x{height} is too large for an icon")
    with open(sys.argv[2], "wb") as f:
        f.write(make_ico(width, height, rows))


if __name__ == "__main__":
    main()
