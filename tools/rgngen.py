#!/usr/bin/env python3
"""Generates mod_RGN_Data.cpp from the picture set in pictures/.

    rgngen.py --pictures <dir> --out <file.cpp>   write the constant data
    rgngen.py --pictures <dir> --report           compare with the reference table

Reads pictures/NN-<subject>.bmp (NN = 00..33) and pictures/icon.bmp. Every
picture must be an uncompressed 4-bit BMP with the standard 16-colour palette
and the size of its row in REFERENCE; anything else is refused, so a bad edit
of a picture fails the build instead of shipping a wrong window shape.
"""
import argparse
import os
import re
import sys
import tempfile

# Run by the build from the source tree: no compiled modules left beside the tools.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bmp4  # noqa: E402

PICTURE_COUNT = 34
MAX_RECTS = 108  # room of every region table entry
ICON_SIZE = (32, 32)

PALETTE = bmp4.PALETTE
COLOUR_NAMES = [
    "black", "maroon", "green", "olive", "navy", "purple", "teal", "silver",
    "grey", "red", "lime", "yellow", "blue", "magenta", "aqua", "white",
]
MAGENTA, YELLOW, WHITE = 0xFF00FF, 0xFFFF00, 0xFFFFFF

# Reference figures per picture: size (w, h), background, rectangles, bounding box.
_ROWS = [
    ((0,), (10, 8), MAGENTA, 4, (1, 1, 9, 7)),
    ((1,), (11, 12), MAGENTA, 5, (1, 1, 10, 11)),
    ((2,), (11, 10), MAGENTA, 7, (1, 1, 10, 9)),
    ((3, 4), (13, 7), MAGENTA, 8, (2, 1, 11, 6)),
    ((5, 6, 7), (7, 5), MAGENTA, 5, (1, 1, 6, 4)),
    ((8, 9), (15, 22), MAGENTA, 17, (1, 1, 14, 20)),
    ((10, 11, 12), (13, 13), MAGENTA, 14, (1, 1, 12, 12)),
    ((13, 14, 15, 16), (8, 8), MAGENTA, 6, (1, 1, 7, 7)),
    ((17, 18), (11, 14), MAGENTA, 13, (1, 1, 10, 13)),
    ((19, 20, 21, 22), (6, 6), MAGENTA, 3, (1, 1, 5, 5)),
    ((23, 24), (6, 6), YELLOW, 3, (1, 1, 5, 5)),
    ((25, 26), (6, 6), MAGENTA, 3, (1, 1, 5, 5)),
    ((27,), (45, 68), MAGENTA, 53, (1, 21, 40, 68)),
    ((28,), (45, 68), MAGENTA, 54, (1, 21, 44, 67)),
    ((29,), (11, 15), MAGENTA, 7, (1, 1, 10, 14)),
    ((30,), (45, 68), MAGENTA, 107, (2, 14, 43, 55)),
    ((31,), (45, 68), MAGENTA, 93, (2, 14, 43, 55)),
    ((32,), (22, 20), WHITE, 28, (1, 1, 21, 19)),
    ((33,), (121, 91), WHITE, 1, (1, 1, 120, 90)),
]
REFERENCE = {}
for _indices, _size, _bg, _count, _box in _ROWS:
    for _i in _indices:
        REFERENCE[_i] = {"size": _size, "background": _bg, "count": _count, "box": _box}
# Groups of pictures that are pixel-for-pixel copies of one another.
COPY_GROUPS = [row[0] for row in _ROWS if len(row[0]) > 1 and row[0][0] < 19]


class PictureError(Exception):
    pass


def read_bmp(path, expected_size):
    """Returns (width, height, pixels) with pixels as 0xRRGGBB, rows from the top."""
    try:
        bmp = bmp4.read(path, size=expected_size, palette=PALETTE)
    except bmp4.BmpError as e:
        raise PictureError(str(e))
    return bmp.width, bmp.height, bmp.colours()


def region_rects(width, height, pixels):
    """The banded rectangle list: maximal runs per row, equal consecutive rows merged."""
    background = pixels[0]
    rows = []
    for y in range(height):
        spans = []
        x = 0
        line = pixels[y * width:(y + 1) * width]
        while x < width:
            if line[x] == background:
                x += 1
                continue
            x0 = x
            while x < width and line[x] != background:
                x += 1
            spans.append((x0, x))
        rows.append(spans)
    rects = []
    y = 0
    while y < height:
        y1 = y + 1
        while y1 < height and rows[y1] == rows[y]:
            y1 += 1
        for x0, x1 in rows[y]:
            rects.append((x0, y, x1, y1))
        y = y1
    return rects


def bounding_box(rects):
    if not rects:
        return (0, 0, 0, 0)
    return (min(r[0] for r in rects), min(r[1] for r in rects),
            max(r[2] for r in rects), max(r[3] for r in rects))


def find_pictures(folder):
    """Maps each PictureIndex to its file, and returns the icon's path."""
    try:
        names = sorted(os.listdir(folder))
    except OSError as e:
        raise PictureError(f"{folder}: cannot list the picture folder ({e.strerror})")
    found = {}
    for n in names:
        m = re.fullmatch(r"(\d\d)-[A-Za-z0-9_-]+\.bmp", n, re.IGNORECASE)
        if not m:
            continue
        index = int(m.group(1))
        if index >= PICTURE_COUNT:
            raise PictureError(f"{n}: no picture has number {index} (the set is 00..33)")
        if index in found:
            raise PictureError(f"{n}: picture {index:02d} is also {found[index]}; "
                               "keep one file per number")
        found[index] = n
    missing = [f"{i:02d}" for i in range(PICTURE_COUNT) if i not in found]
    if missing:
        raise PictureError(f"{folder}: missing picture(s) " + ", ".join(missing) +
                           " (expected files named NN-<subject>.bmp)")
    icon = os.path.join(folder, "icon.bmp")
    if not os.path.isfile(icon):
        raise PictureError(f"{folder}: missing icon.bmp (32 x 32, 4 bits per pixel)")
    return {i: os.path.join(folder, found[i]) for i in range(PICTURE_COUNT)}, icon


def load_set(folder):
    files, icon_path = find_pictures(folder)
    pictures, problems = [], []
    # Every picture is checked, so one run names all the bad ones.
    for i in range(PICTURE_COUNT):
        try:
            w, h, px = read_bmp(files[i], REFERENCE[i]["size"])
        except PictureError as e:
            problems.append(str(e))
            continue
        rects = region_rects(w, h, px)
        if len(rects) > MAX_RECTS:
            problems.append(f"{os.path.basename(files[i])}: {len(rects)} rectangles; "
                            f"a region table entry holds at most {MAX_RECTS}")
        pictures.append({"file": os.path.basename(files[i]), "width": w, "height": h,
                         "pixels": px, "rects": rects})
    try:
        iw, ih, ipx = read_bmp(icon_path, ICON_SIZE)
    except PictureError as e:
        problems.append(str(e))
    if problems:
        raise PictureError("\n  ".join(problems))
    icon = {"file": "icon.bmp", "width": iw, "height": ih, "pixels": ipx}
    return pictures, icon


def _pixel_lines(pixels, width):
    out = []
    for y in range(0, len(pixels), width):
        out.append("    " + ", ".join(f"0x{p:06X}u" for p in pixels[y:y + width]) + ",")
    return out


def write_cpp(pictures, icon, out_path):
    lines = [
        "// Generated by tools/rgngen.py from pictures/*.bmp. Do not edit: edit the pictures.",
        '#include "engine/mod_RGN_Data.h"',
        "",
        "namespace pw::rgn_data {",
        "namespace {",
        "",
    ]
    for i, p in enumerate(pictures):
        lines.append(f"// {i:02d} {p['file']}: {p['width']} x {p['height']}, "
                     f"{len(p['rects'])} rectangles")
        if p["rects"]:
            lines.append(f"const RgnRect kRects{i:02d}[] = {{")
            for r in p["rects"]:
                lines.append(f"    {{{r[0]}, {r[1]}, {r[2]}, {r[3]}}},")
            lines.append("};")
        lines.append(f"const std::uint32_t kPixels{i:02d}[] = {{")
        lines += _pixel_lines(p["pixels"], p["width"])
        lines.append("};")
        lines.append("")
    lines.append("// icon.bmp: 32 x 32")
    lines.append("const std::uint32_t kIconPixels[] = {")
    lines += _pixel_lines(icon["pixels"], icon["width"])
    lines.append("};")
    lines += ["", "}  // namespace", "", "const PictureRegion kRegions[kPictureCount] = {"]
    for i, p in enumerate(pictures):
        n = len(p["rects"])
        b = bounding_box(p["rects"])
        rects = f"kRects{i:02d}" if n else "nullptr"
        lines.append(f"    {{{{32u, 1u, {n}u, {16 * n}u, {{{b[0]}, {b[1]}, {b[2]}, {b[3]}}}}}, "
                     f"{rects}}},")
    lines += ["};", "", "const PictureBits kPictures[kPictureCount] = {"]
    for i, p in enumerate(pictures):
        lines.append(f"    {{{p['width']}, {p['height']}, 0x{p['pixels'][0]:06X}u, "
                     f"kPixels{i:02d}}},")
    lines += ["};", "",
              f"const PictureBits kIcon = {{{icon['width']}, {icon['height']}, "
              f"0x{icon['pixels'][0]:06X}u, kIconPixels}};",
              "", "}  // namespace pw::rgn_data", ""]
    text = "\n".join(lines)
    folder = os.path.dirname(os.path.abspath(out_path))
    os.makedirs(folder, exist_ok=True)
    # Written beside the target and renamed, so a failed run never leaves half a file.
    fd, tmp = tempfile.mkstemp(dir=folder, prefix=".rgngen-", suffix=".tmp")
    try:
        with os.fdopen(fd, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
        os.replace(tmp, out_path)
    except BaseException:
        if os.path.exists(tmp):
            os.unlink(tmp)
        raise


def colour_name(c):
    return COLOUR_NAMES[PALETTE.index(c)] if c in PALETTE else f"{c:06X}"


def report(pictures, icon):
    """Prints each picture beside its reference row; returns the number of differences."""
    differences = 0
    print(f"{'#':>2} {'file':<24} {'size':>8} {'backgr.':<8} {'rects':>9} "
          f"{'bounding box':<18} {'reference box':<18}")
    for i, p in enumerate(pictures):
        ref = REFERENCE[i]
        bg = p["pixels"][0]
        n = len(p["rects"])
        box = bounding_box(p["rects"])
        marks = []
        if (p["width"], p["height"]) != ref["size"]:
            marks.append("size")
        if bg != ref["background"]:
            marks.append("background")
        if n != ref["count"]:
            marks.append("count")
        if box != ref["box"]:
            marks.append("box")
        differences += len(marks)
        size = f"{p['width']}x{p['height']}"
        count = f"{n}/{ref['count']}"
        print(f"{i:02d} {p['file']:<24} {size:>8} {colour_name(bg):<8} {count:>9} "
              f"{str(box):<18} {str(ref['box']):<18} {'DIFFERS: ' + ', '.join(marks) if marks else 'ok'}")
    for group in COPY_GROUPS:
        first = pictures[group[0]]["pixels"]
        for j in group[1:]:
            if pictures[j]["pixels"] != first:
                differences += 1
                print(f"{j:02d} DIFFERS: not a pixel copy of {group[0]:02d}")
    print(f"icon {icon['file']} {icon['width']}x{icon['height']}")
    print(f"{differences} difference(s) from the reference table")
    return differences


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--pictures", required=True, help="folder holding NN-<subject>.bmp and icon.bmp")
    ap.add_argument("--out", help="C++ file to write")
    ap.add_argument("--report", action="store_true",
                    help="print each picture's figures beside the reference table")
    args = ap.parse_args(argv)
    if not args.out and not args.report:
        ap.error("give --out <file.cpp>, --report, or both")
    try:
        pictures, icon = load_set(args.pictures)
    except PictureError as e:
        print(f"rgngen: refused: {e}", file=sys.stderr)
        return 1
    if args.out:
        write_cpp(pictures, icon, args.out)
    if args.report:
        report(pictures, icon)
    return 0


if __name__ == "__main__":
    sys.exit(main())
