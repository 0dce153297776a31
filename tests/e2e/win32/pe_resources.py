"""Reads the resources of a PE file (32- or 64-bit) from its bytes, without Windows."""
import struct

RT_ICON, RT_GROUP_ICON, RT_MANIFEST = 3, 14, 24


class PeError(Exception):
    pass


def _sections(data):
    if data[:2] != b"MZ":
        raise PeError("not an executable")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise PeError("not a PE file")
    count = struct.unpack_from("<H", data, pe + 6)[0]
    opt_size = struct.unpack_from("<H", data, pe + 20)[0]
    opt = pe + 24
    magic = struct.unpack_from("<H", data, opt)[0]
    directories = opt + (112 if magic == 0x20B else 96)
    rsrc_rva, rsrc_size = struct.unpack_from("<II", data, directories + 8 * 2)
    table = []
    for i in range(count):
        s = opt + opt_size + 40 * i
        vsize, va, rsize, raw = struct.unpack_from("<IIII", data, s + 8)
        table.append((va, max(vsize, rsize), raw))
    return rsrc_rva, rsrc_size, table


def resources(data):
    """{type id: {name id: bytes of its first language}} (named entries are skipped)."""
    rsrc_rva, rsrc_size, table = _sections(data)
    if not rsrc_rva:
        return {}

    def at(rva):
        for va, size, raw in table:
            if va <= rva < va + size:
                return raw + rva - va
        raise PeError(f"RVA {rva:#x} outside the sections")

    base = at(rsrc_rva)

    def entries(offset):
        named, ids = struct.unpack_from("<HH", data, base + offset + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", data, base + offset + 16 + 8 * i)
            if name & 0x80000000:
                continue
            yield name, target

    out = {}
    for kind, to_names in entries(0):
        if not to_names & 0x80000000:
            continue
        for name, to_langs in entries(to_names & 0x7FFFFFFF):
            if not to_langs & 0x80000000:
                continue
            for _lang, leaf in entries(to_langs & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", data, base + leaf)
                o = at(rva)
                out.setdefault(kind, {})[name] = data[o:o + size]
                break
    return out


def icon_groups(data):
    """The images (bytes) of each icon group of a PE file, a list per group."""
    res = resources(data)
    icons = res.get(RT_ICON, {})
    groups = []
    for _name, group in sorted(res.get(RT_GROUP_ICON, {}).items()):
        count = struct.unpack_from("<H", group, 4)[0]
        ids = [struct.unpack_from("<H", group, 6 + 14 * i + 12)[0] for i in range(count)]
        groups.append([icons.get(i, b"") for i in ids])
    return groups


def manifest(data):
    """The text of the application manifest (resource 1 of RT_MANIFEST), "" when none."""
    return resources(data).get(RT_MANIFEST, {}).get(1, b"").decode("utf-8", "replace")
