#!/usr/bin/env python3
"""The program's .ico as Windows reads it: one image of each of 16, 24, 32, 48 and
256 pixels, each the icon art scaled by a whole number (k or 1/k, the largest that
fits, centred), with the art's background transparent and nothing else. Images are
decoded here from the file's bytes (BMP with its AND mask, or PNG), not by the
code that wrote them.

    icon_test.py --ico build/windows/platform/win32/pinewick.ico --art pictures/icon.bmp
                 [--exe pinewick.exe ...]   each executable's icon group holds the same images
"""
import argparse
import os
import struct
import sys
import zlib

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools"))
sys.path.insert(0, HERE)
import bmp4  # noqa: E402
from pe_resources import icon_groups  # noqa: E402
from winetest import check, run  # noqa: E402

SIZES = [16, 24, 32, 48, 256]


def decode_png(data):
    """(width, height, rows of (r, g, b, a)) of an 8-bit RGBA PNG, any filter."""
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack_from(">I4s", data, pos)
        body = data[pos + 8:pos + 8 + length]
        check(zlib.crc32(kind + body) == struct.unpack_from(">I", data, pos + 8 + length)[0], f"bad CRC in {kind}")
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    check(header is not None, "PNG without IHDR")
    width, height, depth, colour, _, _, interlace = header
    check((depth, colour, interlace) == (8, 6, 0), f"PNG is not 8-bit RGBA without interlace: {header}")
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
            else:
                check(kind == 0, f"PNG filter {kind}")
        rows.append([tuple(line[x * 4:x * 4 + 4]) for x in range(width)])
        prev = line
    return width, height, rows


def decode_bmp(data):
    """(width, height, rows of (r, g, b, a)) of a 32-bit icon DIB; its AND mask must agree with the alpha."""
    size, width, height2, planes, bits, compression = struct.unpack_from("<IiiHHI", data, 0)
    check((size, planes, bits, compression) == (40, 1, 32, 0), f"icon DIB header {size, planes, bits, compression}")
    height = height2 // 2
    check(height2 == 2 * width, f"icon DIB is {width} x {height2 / 2}")
    xor = data[40:40 + width * height * 4]
    mask_stride = (width + 31) // 32 * 4
    mask = data[40 + len(xor):40 + len(xor) + mask_stride * height]
    check(len(mask) == mask_stride * height, "icon DIB without its whole AND mask")
    rows = []
    for y in range(height):
        stored = height - 1 - y
        row = []
        for x in range(width):
            b, g, r, a = xor[(stored * width + x) * 4:(stored * width + x) * 4 + 4]
            masked = bool(mask[stored * mask_stride + x // 8] & (0x80 >> (x % 8)))
            check(masked == (a == 0), f"{width} px: the AND mask and the alpha disagree at ({x},{y})")
            row.append((r, g, b, a))
        rows.append(row)
    return width, height, rows


def read_ico(data):
    """{size: (declared (w, h), image bytes)} of an .ico file."""
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    check((reserved, kind) == (0, 1), "not an icon file")
    images = {}
    for i in range(count):
        w, h, colours, _, planes, bits, length, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        w, h = w or 256, h or 256
        check(colours == 0 and bits == 32, f"{w} px: {bits} bits, {colours} palette colours; expected 32-bit colour")
        check(offset + length <= len(data), f"{w} px: the image runs past the end of the file")
        check(w not in images, f"two {w}-pixel images")
        images[w] = ((w, h), data[offset:offset + length])
    return images


def decode(image):
    return decode_png(image) if image[:8] == b"\x89PNG\r\n\x1a\n" else decode_bmp(image)


def scalings(art, size):
    """Every whole-number scaling (mul, div) of `art` pixels that fits `size`, largest first."""
    ups = [(m, 1) for m in range(size // art, 0, -1)]
    downs = [(1, d) for d in range(2, art + 1) if art // d <= size]
    return ups + downs


def matches(rows, art, key, mul, div, phase):
    """Whether rows is the art scaled by mul/div (sampling pixel `phase` of each
    div-cell), centred, on a transparent square."""
    size, side = len(rows), len(art) * mul // div
    start = (size - side) // 2
    for y in range(size):
        for x in range(size):
            r, g, b, a = rows[y][x]
            inside = start <= x < start + side and start <= y < start + side
            want = None
            if inside:
                pixel = art[((y - start) // mul) * div + phase][((x - start) // mul) * div + phase]
                want = None if pixel == key else pixel
            if want is None:
                if a != 0:
                    return False
            elif (a, (r, g, b)) != (255, want):
                return False
    return True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--ico", required=True)
    ap.add_argument("--art", required=True)
    ap.add_argument("--exe", action="append", default=[], help="an executable that carries the icon")
    a = ap.parse_args()

    bmp = bmp4.read(a.art)
    colours = bmp.colours()
    art = [[(c >> 16, (c >> 8) & 0xFF, c & 0xFF) for c in colours[y * bmp.width:(y + 1) * bmp.width]]
           for y in range(bmp.height)]
    check(bmp.width == bmp.height, f"the art is {bmp.width} x {bmp.height}, not square")
    key = art[0][0]

    with open(a.ico, "rb") as f:
        ico = f.read()
    images = read_ico(ico)
    check(sorted(images) == SIZES, f"the icon holds {sorted(images)} pixels, not {SIZES}")
    for size in SIZES:
        declared, image = images[size]
        width, height, rows = decode(image)
        check((width, height) == declared == (size, size),
              f"the {size}-pixel entry declares {declared} and holds {width} x {height}")
        fits = scalings(bmp.width, size)
        found = [(m, d, p) for m, d in fits for p in range(d) if matches(rows, art, key, m, d, p)]
        check(found, f"the {size}-pixel image is no whole-number scaling of the art")
        mul, div, phase = found[0]
        check((mul, div) == fits[0],
              f"the {size}-pixel image is the art x{mul}/{div}, not the largest scaling that fits, x{fits[0][0]}/{fits[0][1]}")
        form = "PNG" if image.startswith(b"\x89PNG") else "BMP"
        print(f"{size:3} px: the art x{mul}/{div}" + (f" (pixel {phase} of each {div})" if div > 1 else "") +
              f", {len(image)} bytes as {form}")

    for exe in a.exe:
        with open(exe, "rb") as f:
            groups = icon_groups(f.read())
        check(groups, f"{os.path.basename(exe)} has no icon")
        want = sorted(image for _, image in images.values())
        check(any(sorted(g) == want for g in groups),
              f"no icon of {os.path.basename(exe)} holds the icon file's images: "
              f"{[sorted(len(i) for i in g) for g in groups]}")
        print(f"{os.path.basename(exe)}: its icon is the icon file's {len(want)} images")


if __name__ == "__main__":
    run(main)
