#!/usr/bin/env python3
"""Writes the desktop icons from the program's 32 x 32 icon art.

    make_icons.py <icon.bmp> <out-dir>     writes <out-dir>/<N>x<N>/apps/pinewick.png

Every size is made by nearest-neighbour scaling, so the pixel art stays crisp: no
pixel is a blend of two, and the background colour (the top-left pixel's, as for
every picture of the program) becomes transparent. A size is the art resampled to
the largest of 32, 24 and 16 that divides it, then each pixel repeated as a block:
  16  every second pixel of the art (a 2:1 reduction)
  24  three pixels of every four (a 4:3 reduction)
  32  the art itself;  64, 128, 256  the art in 2, 4 and 8 pixel blocks
  48  the 24-pixel picture in 2-pixel blocks: a direct 1.5x enlargement would make
      the art's pixels alternately 1 and 2 pixels wide, which looks uneven.
A reduction keeps the pixel at the centre of each cell of the art, which keeps the
star on the top and the grey foot of the tree.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import png  # noqa: E402
import rgngen  # noqa: E402  (the build's own checked reader of the picture set)

SIZES = (16, 24, 32, 48, 64, 128, 256)
ART = rgngen.ICON_SIZE[0]


def base_size(size):
    """(side of the resampled art, block size) for an icon of `size` pixels."""
    for side in (32, 24, 16):
        if size % side == 0:
            return side, size // side
    raise ValueError(f"no crisp way to make a {size}-pixel icon from the {ART}-pixel art")


def scaled(pixels, size):
    """The art as `size` x `size` 0xRRGGBBAA pixels."""
    side, block = base_size(size)
    background = pixels[0]
    # Nearest neighbour by pixel centres: cell i of `side` covers art pixel floor((i + 1/2) * ART / side).
    source = [(2 * i + 1) * ART // (2 * side) for i in range(side)]
    out = []
    for y in range(size):
        row = pixels[source[y // block] * ART:(source[y // block] + 1) * ART]
        for x in range(size):
            c = row[source[x // block]]
            out.append(0 if c == background else (c << 8) | 0xFF)
    return out


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    width, height, pixels = rgngen.read_bmp(argv[1], rgngen.ICON_SIZE)
    assert (width, height) == (ART, ART)
    for size in SIZES:
        folder = os.path.join(argv[2], f"{size}x{size}", "apps")
        os.makedirs(folder, exist_ok=True)
        png.write_png(os.path.join(folder, "pinewick.png"), size, size, scaled(pixels, size))


if __name__ == "__main__":
    try:
        main(sys.argv)
    except rgngen.PictureError as e:
        sys.exit(f"make_icons.py: {e}")
