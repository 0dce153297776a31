#!/usr/bin/env python3
"""Draws the picture set enlarged into PNG files, for looking at the artwork.

    contact_sheet.py [--pictures DIR] [--out sheet.png] [--scene scene.png] [--scale 8]

The sheet shows every picture (and the icon) with its number, on a checkered
backdrop where the picture's background colour would be transparent on screen,
so the window shape is seen as well as the pixels. The scene image puts a
handful of ornaments on the plain and snowy tree and wreath, to judge how they
read together at their real relative sizes.
"""
import argparse
import os
import struct
import sys
import zlib

sys.dont_write_bytecode = True  # no compiled modules in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rgngen  # noqa: E402

# 3x5 digits for the labels.
_DIGITS = {
    "0": ["###", "#.#", "#.#", "#.#", "###"], "1": [".#.", "##.", ".#.", ".#.", "###"],
    "2": ["###", "..#", "###", "#..", "###"], "3": ["###", "..#", ".##", "..#", "###"],
    "4": ["#.#", "#.#", "###", "..#", "..#"], "5": ["###", "#..", "###", "..#", "###"],
    "6": ["###", "#..", "###", "#.#", "###"], "7": ["###", "..#", ".#.", ".#.", ".#."],
    "8": ["###", "#.#", "###", "#.#", "###"], "9": ["###", "#.#", "###", "..#", "###"],
    "i": ["#", ".", "#", "#", "#"], "c": ["...", "###", "#..", "#..", "###"],
    "o": ["...", "###", "#.#", "#.#", "###"], "n": ["...", "##.", "#.#", "#.#", "#.#"],
}


class Image:
    def __init__(self, width, height, fill=0xFFFFFF):
        self.width, self.height = width, height
        self.px = [fill] * (width * height)

    def put(self, x, y, c):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.px[y * self.width + x] = c

    def rect(self, x, y, w, h, c):
        for yy in range(max(0, y), min(self.height, y + h)):
            row = yy * self.width
            for xx in range(max(0, x), min(self.width, x + w)):
                self.px[row + xx] = c

    def text(self, x, y, s, scale, c):
        for ch in s:
            glyph = _DIGITS[ch]
            for gy, line in enumerate(glyph):
                for gx, bit in enumerate(line):
                    if bit == "#":
                        self.rect(x + gx * scale, y + gy * scale, scale, scale, c)
            x += (len(glyph[0]) + 1) * scale

    def png(self):
        raw = bytearray()
        for y in range(self.height):
            raw.append(0)
            for c in self.px[y * self.width:(y + 1) * self.width]:
                raw += bytes(((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        ihdr = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
                chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def checker(x, y, scale):
    return 0xD8D8D8 if ((x // (scale * 2)) + (y // (scale * 2))) % 2 else 0xB8C4D0


def blit(img, pic, ox, oy, scale, transparent=True):
    """Draws a picture enlarged; its background shows the checkered backdrop."""
    w, h, px = pic["width"], pic["height"], pic["pixels"]
    bg = px[0]
    for y in range(h):
        for x in range(w):
            c = px[y * w + x]
            if transparent and c == bg:
                continue
            img.rect(ox + x * scale, oy + y * scale, scale, scale, c)


def backdrop(img, x0, y0, w, h, scale):
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            img.put(x, y, checker(x - x0, y - y0, scale))


def sheet(pictures, icon, scale):
    items = [(f"{i:02d}", p) for i, p in enumerate(pictures)] + [("icon", icon)]
    pad, label_h, max_w = 6 * scale // 2, 7 * 2, 1800
    # Shelf packing, big pictures last so small ones share rows.
    x = y = pad
    row_h = 0
    placed = []
    for name, p in items:
        w, h = p["width"] * scale, p["height"] * scale + label_h
        if x + w + pad > max_w:
            x, y, row_h = pad, y + row_h + pad, 0
        placed.append((name, p, x, y))
        x += w + pad
        row_h = max(row_h, h)
    img = Image(max_w, y + row_h + pad, 0xFFFFFF)
    for name, p, x, y in placed:
        img.text(x, y, name, 2, 0x000000)
        top = y + label_h
        backdrop(img, x, top, p["width"] * scale, p["height"] * scale, scale)
        blit(img, p, x, top, scale, transparent=(name != "icon"))
    return img


# Ornaments placed on each scene picture: (PictureIndex, x, y) in picture pixels.
SCENE_ORNAMENTS = [
    (10, 16, 12), (0, 13, 33), (19, 22, 30), (13, 27, 32), (5, 18, 37), (22, 15, 42),
    (24, 26, 40), (17, 8, 44), (1, 25, 46), (26, 19, 52), (29, 5, 49), (3, 14, 56),
    (2, 27, 57),
]
WREATH_ORNAMENTS = [
    (32, 11, 44), (20, 4, 25), (22, 34, 22), (24, 37, 38), (26, 3, 40), (13, 18, 12),
    (0, 28, 15),
]


def scene(pictures, scale):
    cells = [(27, SCENE_ORNAMENTS), (28, SCENE_ORNAMENTS), (30, WREATH_ORNAMENTS),
             (31, WREATH_ORNAMENTS)]
    pad = 4 * scale
    w0, h0 = pictures[27]["width"], pictures[27]["height"]
    img = Image(pad + len(cells) * (w0 * scale + pad), h0 * scale + 2 * pad + 12, 0xFFFFFF)
    for k, (base, ornaments) in enumerate(cells):
        ox = pad + k * (w0 * scale + pad)
        img.text(ox, pad // 2, f"{base:02d}", 2, 0)
        oy = pad // 2 + 14
        # A desktop-like backdrop: teal, the classic desktop colour.
        img.rect(ox, oy, w0 * scale, h0 * scale, 0x3A6EA5)
        blit(img, pictures[base], ox, oy, scale)
        for idx, x, y in ornaments:
            blit(img, pictures[idx], ox + x * scale, oy + y * scale, scale)
    return img


def main(argv=None):
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--pictures", default=os.path.join(here, "..", "pictures"))
    ap.add_argument("--out", default="contact_sheet.png")
    ap.add_argument("--scene", help="also write the decorated scenes to this PNG")
    ap.add_argument("--scale", type=int, default=8)
    args = ap.parse_args(argv)
    try:
        pictures, icon = rgngen.load_set(args.pictures)
    except rgngen.PictureError as e:
        print(f"contact_sheet: {e}", file=sys.stderr)
        return 1
    with open(args.out, "wb") as f:
        f.write(sheet(pictures, icon, args.scale).png())
    if args.scene:
        with open(args.scene, "wb") as f:
            f.write(scene(pictures, args.scale).png())
    return 0


if __name__ == "__main__":
    sys.exit(main())
