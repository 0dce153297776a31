"""Writes 8-bit RGBA PNG files (no interlace, no filter), with zlib from the standard library."""
import struct
import zlib


def _chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_bytes(width, height, rgba):
    """rgba: width*height pixels as 0xRRGGBBAA, rows from the top."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)  # filter type None
        for value in rgba[y * width:(y + 1) * width]:
            raw += struct.pack(">I", value)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header) +
            _chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + _chunk(b"IEND", b""))


def write_png(path, width, height, rgba):
    with open(path, "wb") as f:
        f.write(png_bytes(width, height, rgba))
