"""Reads and writes the picture set's BMPs: uncompressed, 4 bits per pixel, with
a 16-colour palette. The one BMP reader and writer of the tools and their tests.

    read(path, size=None, palette=None) -> Bitmap   refuses what is not such a BMP
    encode(width, height, indices, ...) -> bytes    a BMP file's bytes
    write_bmp(path, width, height, indices, ...)    the same, written to a file
"""
import os
import struct

# The standard 16-colour palette, in this order, as 0xRRGGBB.
PALETTE = [
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
]


class BmpError(Exception):
    pass


class Bitmap:
    """A picture as palette indices, rows from the top."""

    def __init__(self, width, height, palette, indices):
        self.width, self.height = width, height
        self.palette = palette      # 0xRRGGBB per entry
        self.indices = indices      # width * height palette indices

    def colours(self):
        """The pixels as 0xRRGGBB, rows from the top."""
        return [self.palette[i] for i in self.indices]


def _stride(width, bits):
    return ((width * bits + 31) // 32) * 4


def _palette_difference(palette, want):
    diffs = []
    for k in range(max(len(palette), len(want))):
        have_k = f"{palette[k]:06X}" if k < len(palette) else "missing"
        want_k = f"{want[k]:06X}" if k < len(want) else "none"
        if have_k != want_k:
            diffs.append(f"entry {k} is {have_k}, expected {want_k}")
    return ("; ".join(diffs[:4]) + ("; ..." if len(diffs) > 4 else ""))


def read(path, size=None, palette=None):
    """The BMP at path. With size (w, h) or palette (a list of 0xRRGGBB) the file must
    also have that size and exactly that palette. Every refusal is a BmpError naming
    the file and what is wrong with it."""
    name = os.path.basename(path)
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise BmpError(f"{name}: cannot be read ({e.strerror})")
    if len(data) < 14 + 40 or data[:2] != b"BM":
        raise BmpError(f"{name}: not a BMP file")
    off_bits = struct.unpack_from("<I", data, 10)[0]
    header_size = struct.unpack_from("<I", data, 14)[0]
    if header_size < 40:
        raise BmpError(f"{name}: old-style BMP header ({header_size} bytes); "
                       "save it as a Windows BMP with a 40-byte or larger header")
    width, height, planes, bits, compression = struct.unpack_from("<iiHHI", data, 18)
    colours_used = struct.unpack_from("<I", data, 46)[0]
    top_down = height < 0
    height = abs(height)
    if bits != 4:
        raise BmpError(f"{name}: {bits} bits per pixel; the picture set is 4 bits per pixel")
    if compression != 0:
        raise BmpError(f"{name}: compressed (biCompression {compression}); "
                       "the picture set is uncompressed (BI_RGB)")
    if planes != 1:
        raise BmpError(f"{name}: {planes} colour planes; expected 1")
    if size is not None and (width, height) != tuple(size):
        raise BmpError(f"{name}: {width} x {height} pixels; "
                       f"this picture is {size[0]} x {size[1]}")
    entries = colours_used if colours_used else 16
    palette_at = 14 + header_size
    if palette_at + 4 * entries > len(data):
        raise BmpError(f"{name}: palette runs past the end of the file")
    colours = []
    for k in range(entries):
        b, g, r, _ = data[palette_at + 4 * k: palette_at + 4 * k + 4]
        colours.append((r << 16) | (g << 8) | b)
    if palette is not None and colours != list(palette):
        raise BmpError(f"{name}: palette is not the standard 16-colour palette "
                       f"({entries} entries; " + _palette_difference(colours, palette) + ")")
    stride = _stride(width, 4)
    if off_bits + stride * height > len(data):
        raise BmpError(f"{name}: pixel data runs past the end of the file")
    indices = []
    for y in range(height):
        stored_row = y if top_down else height - 1 - y
        row = data[off_bits + stored_row * stride: off_bits + (stored_row + 1) * stride]
        for x in range(width):
            byte = row[x // 2]
            index = (byte >> 4) if x % 2 == 0 else (byte & 0x0F)
            if index >= entries:
                raise BmpError(f"{name}: pixel ({x},{y}) is colour {index}, "
                               f"past the {entries}-entry palette")
            indices.append(index)
    return Bitmap(width, height, colours, indices)


def encode(width, height, indices, palette=PALETTE, top_down=False, bits=4, compression=0):
    """A BMP file's bytes; indices: width*height palette indices, rows from the top.
    bits and compression other than 4 and 0 only label the file, for making the
    files a reader must refuse (8 bits stores one index a byte)."""
    stride = _stride(width, bits)
    rows = []
    for y in range(height):
        row = bytearray(stride)
        for x in range(width):
            v = indices[y * width + x]
            if bits == 4:
                row[x // 2] |= (v & 0x0F) << 4 if x % 2 == 0 else v & 0x0F
            else:
                row[x] = v
        rows.append(bytes(row))
    if not top_down:
        rows.reverse()
    pixel_data = b"".join(rows)
    table = b"".join(struct.pack("<BBBB", c & 0xFF, (c >> 8) & 0xFF, c >> 16, 0) for c in palette)
    off_bits = 14 + 40 + len(table)
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, bits,
                       compression, len(pixel_data), 3780, 3780, len(palette), 0)
    header = struct.pack("<2sIHHI", b"BM", off_bits + len(pixel_data), 0, 0, off_bits)
    return header + info + table + pixel_data


def write_bmp(path, width, height, indices, top_down=False):
    with open(path, "wb") as f:
        f.write(encode(width, height, indices, top_down=top_down))
