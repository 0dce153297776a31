#!/usr/bin/env python3
"""The AppStream screenshots in packaging/linux/screenshots: the program draws them on
the simulated screen (tests/scenario/screenshots_test.cpp); this compresses them into
the repository (--update, `make screenshots`) or fails when the committed ones no longer
show what the program draws (--check, a test)."""
import argparse
import os
import struct
import subprocess
import sys
import tempfile
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import png  # noqa: E402

NAMES = ("tree", "toolbox")


def read_png(path):
    """(width, height, pixels as 0xRRGGBBAA) of an 8-bit RGB or RGBA PNG without filters."""
    data = Path(path).read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    pos, idat, width = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack_from(">I4s", data, pos)
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or ctype not in (2, 6) or interlace:
                raise ValueError(f"{path}: not 8-bit RGB or RGBA")
            channels = 3 if ctype == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels + 1
    pixels = []
    for y in range(height):
        row = raw[y * stride:(y + 1) * stride]
        if row[0] != 0:
            raise ValueError(f"{path}: filtered rows are not read here")
        for x in range(width):
            p = row[1 + x * channels:1 + (x + 1) * channels]
            pixels.append((p[0] << 24) | (p[1] << 16) | (p[2] << 8) | (p[3] if channels == 4 else 0xFF))
    return width, height, pixels


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tests", required=True, help="the scenario_screenshots test program")
    ap.add_argument("--dir", required=True, help="packaging/linux/screenshots")
    mode = ap.add_mutually_exclusive_group(required=True)
    mode.add_argument("--update", action="store_true")
    mode.add_argument("--check", action="store_true")
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as out:
        r = subprocess.run([args.tests], env=dict(os.environ, PW_SHOTS_OUT=out), capture_output=True, text=True)
        if r.returncode != 0:
            sys.exit(f"the screenshot tests failed:\n{r.stdout[-2000:]}{r.stderr[-2000:]}")
        stale = []
        for name in NAMES:
            made = read_png(Path(out) / f"metainfo-{name}.png")
            committed = Path(args.dir) / f"{name}.png"
            if args.update:
                committed.write_bytes(png.png_bytes(*made))
                print(f"{committed}: {made[0]}x{made[1]}, {committed.stat().st_size} bytes")
            elif not committed.exists() or read_png(committed) != made:
                stale.append(str(committed))
        if stale:
            sys.exit("no longer what the program draws (make screenshots): " + ", ".join(stale))
    if args.check:
        print("the screenshots show what the program draws")


if __name__ == "__main__":
    main()
