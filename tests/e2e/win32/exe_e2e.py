#!/usr/bin/env python3
"""What pinewick.exe is as a file: under 1 MB, importing only system DLLs (static
C++ runtime, nothing to ship beside it), a 64-bit GUI program, and its resources
as Windows itself reads them under Wine: the version of project() in CMakeLists.txt
(given as --version) for "Pinewick", icon 1 at 16, 24, 32, 48 and 256 pixels, and the manifest (the same version,
common controls 6, per-monitor DPI aware v2, UTF-8 code page).
"""
import argparse
import json
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from winetest import Failure, check, run  # noqa: E402

SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll", "comctl32.dll", "msvcrt.dll",
               "advapi32.dll", "ucrtbase.dll", "ntdll.dll"}


def pe_facts(path):
    """Machine, subsystem and imported DLL names, read from the PE headers."""
    with open(path, "rb") as f:
        data = f.read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    check(data[pe:pe + 4] == b"PE\0\0", "not a PE file")
    machine, sections = struct.unpack_from("<HH", data, pe + 4)
    opt_size = struct.unpack_from("<H", data, pe + 20)[0]
    opt = pe + 24
    magic = struct.unpack_from("<H", data, opt)[0]
    check(magic == 0x20B, "not a PE32+ (64-bit) image")
    subsystem = struct.unpack_from("<H", data, opt + 68)[0]
    import_rva = struct.unpack_from("<I", data, opt + 112 + 8)[0]  # data directory 1
    table = []
    for i in range(sections):
        s = opt + opt_size + 40 * i
        vsize, va, rsize, raw = struct.unpack_from("<IIII", data, s + 8)
        table.append((va, max(vsize, rsize), raw))

    def at(rva):
        for va, size, raw in table:
            if va <= rva < va + size:
                return raw + rva - va
        raise Failure(f"RVA {rva:#x} outside the sections")

    dlls = []
    d = at(import_rva)
    while True:
        name_rva = struct.unpack_from("<I", data, d + 12)[0]
        if name_rva == 0:
            break
        o = at(name_rva)
        dlls.append(data[o:data.index(b"\0", o)].decode().lower())
        d += 20
    return machine, subsystem, dlls


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--probe", required=True)
    ap.add_argument("--wine-run", required=True)
    ap.add_argument("--prefix", required=True)
    ap.add_argument("--version", required=True, help="the project's version, as 1.2.0")
    a = ap.parse_args()

    size = os.path.getsize(a.exe)
    print(f"pinewick.exe: {size} bytes")
    check(size < 1024 * 1024, f"pinewick.exe is {size} bytes, not under 1 MB")
    machine, subsystem, dlls = pe_facts(a.exe)
    check(machine == 0x8664, f"machine {machine:#x}, not x86-64")
    check(subsystem == 2, f"subsystem {subsystem}, not a GUI program (2)")
    foreign = [d for d in dlls if d not in SYSTEM_DLLS and not d.startswith("api-ms-win-")]
    check(not foreign, f"imports DLLs that Windows does not have: {foreign}")
    beside = [f for f in os.listdir(os.path.dirname(a.exe)) if f.lower().endswith(".dll")]
    check(not beside, f"DLLs lie beside the executable: {beside}")

    out = subprocess.run([a.wine_run, a.prefix, a.probe, "resources",
                          "Z:" + os.path.abspath(a.exe).replace("/", "\\")],
                         capture_output=True, text=True, timeout=120)
    r = json.loads(out.stdout.strip().splitlines()[-1])
    four_part = a.version + ".0"
    for key, want in [("ProductName", "Pinewick"), ("ProductVersion", a.version), ("FileVersion", a.version),
                      ("fixed", four_part), ("OriginalFilename", "pinewick.exe")]:
        check(r.get(key) == want, f"version resource {key} = {r.get(key)!r}, expected {want!r}")
    sizes = [[n, n] for n in (16, 24, 32, 48, 256)]
    check(r.get("icon") and sorted(r["icon"]) == sizes, f"icon 1 with images of {sizes}: {r.get('icon')}")
    manifest = r.get("manifest", "")
    for needle in [f'name="Pinewick" version="{four_part}"', "Microsoft.Windows.Common-Controls",
                   'version="6.0.0.0"', ">true/pm</dpiAware>", ">PerMonitorV2</dpiAwareness>",
                   ">UTF-8</activeCodePage>"]:
        check(needle in manifest, f"the manifest lacks {needle}")


if __name__ == "__main__":
    run(main)
