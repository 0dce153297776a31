"""Writes 4-bit uncompressed BMPs with the standard 16-colour palette."""
import struct

PALETTE = [
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
]


def bmp_bytes(width, height, indices, top_down=False):
    """indices: width*height palette indices, rows from the top."""
    stride = ((width * 4 + 31) // 32) * 4
    rows = []
    for y in range(height):
        row = bytearray(stride)
        for x in range(width):
            v = indices[y * width + x] & 0x0F
            if x % 2 == 0:
                row[x // 2] |= v << 4
            else:
                row[x // 2] |= v
        rows.append(bytes(row))
    if not top_down:
        rows.reverse()
    pixel_data = b"".join(rows)
    palette = b"".join(struct.pack("<BBBB", c & 0xFF, (c >> 8) & 0xFF, c >> 16, 0) for c in PALETTE)
    off_bits = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, 4, 0,
                       len(pixel_data), 3780, 3780, 16, 0)
    header = struct.pack("<2sIHHI", b"BM", off_bits + len(pixel_data), 0, 0, off_bits)
    return header + info + palette + pixel_data


def write_bmp(path, width, height, indices, top_down=False):
    with open(path, "wb") as f:
        f.write(bmp_bytes(width, height, indices, top_down))
