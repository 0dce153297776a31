#!/usr/bin/env python3
"""The Windows .zip as a user gets it: built by CPack from this build, holding one
folder with pinewick.exe, README.txt and LICENSE.txt and nothing else; unpacked into
a folder, its pinewick.exe answers --version and refuses an unknown option under
Wine, and started without arguments shows its tree.
"""
import argparse
import os
import shutil
import subprocess
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "win32"))
from winetest import WineSession, by_class, check, cpack_package, run  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cpack", required=True)
    ap.add_argument("--config", required=True, help="the build's CPackConfig.cmake")
    ap.add_argument("--version", required=True)
    ap.add_argument("--wine-run", required=True)
    ap.add_argument("--prefix", required=True)
    ap.add_argument("--probe", required=True)
    ap.add_argument("--work", required=True)
    a = ap.parse_args()

    shutil.rmtree(a.work, ignore_errors=True)
    os.makedirs(a.work)
    archive = cpack_package(a.cpack, a.config, "ZIP", os.path.join(a.work, "zip"), "pinewick-*.zip")
    top = f"pinewick-{a.version}-windows-x64"
    check(os.path.basename(archive) == top + ".zip", f"the archive is {os.path.basename(archive)}")
    with zipfile.ZipFile(archive) as z:
        files = sorted(n for n in z.namelist() if not n.endswith("/"))
        check(files == [f"{top}/LICENSE.txt", f"{top}/README.txt", f"{top}/pinewick.exe"],
              f"the archive holds {files}")
        check(z.read(f"{top}/LICENSE.txt").startswith(b"MIT License"), "LICENSE.txt is not the MIT licence")
        check(b"make package" in z.read(f"{top}/README.txt"), "README.txt is not the project's README")
        folder = os.path.join(a.work, "unpacked")
        z.extractall(folder)
    exe = os.path.join(folder, top, "pinewick.exe")

    s = WineSession(a.wine_run, a.prefix, a.probe, os.path.join(a.work, "wine"))
    try:
        r = subprocess.run([s.wine, exe, "--version"], env=s.env, capture_output=True, text=True, timeout=120)
        check((r.returncode, r.stdout) == (0, f"pinewick {a.version}\n"), f"--version: {r.returncode} {r.stdout!r}")
        r = subprocess.run([s.wine, exe, "--frobnicate"], env=s.env, capture_output=True, text=True, timeout=120)
        check(r.returncode == 2 and r.stderr.startswith("pinewick: unknown option '--frobnicate'"),
              f"an unknown option: status {r.returncode}, {r.stderr!r}")
        check(not any(w["class"] == "frmTree" for w in s.windows("pinewick.exe")),
              "a tree appeared for --version or an unknown option")

        s.start(exe)
        tree = s.wait_for("the tree window of the unpacked program",
                          lambda: [w for w in by_class(s.windows("pinewick.exe"), "frmTree")
                                   if w["visible"] and w["region"]], timeout=60)[0]
        print(f"the unpacked pinewick.exe shows its tree: {len(tree['region'])} rectangles")
    finally:
        s.close()


if __name__ == "__main__":
    run(main)
