#!/usr/bin/env python3
"""Runs a GoogleTest executable of the Win32 backend under Wine on a display of
its own (the window system refuses windows without one), at a chosen DPI; the
scale that DPI should give is handed to the tests as PW_AUTO_SCALE. With --monitors
("WxH+X+Y,...", X's coordinates, the primary one first) the display has those
monitors, and the virtual screen's top-left that Windows should report for them is
handed over as PW_VIRTUAL_ORIGIN ("x,y").
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from winetest import WineSession, check, run  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--wine-run", required=True)
    ap.add_argument("--prefix", required=True)
    ap.add_argument("--probe", required=True)
    ap.add_argument("--exe", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--dpi", type=int, default=96)
    ap.add_argument("--auto-scale", type=int, required=True)
    ap.add_argument("--monitors")
    a = ap.parse_args()
    monitors = None
    if a.monitors:
        monitors = []
        for m in a.monitors.split(","):
            size, x, y = m.split("+")
            w, h = size.split("x")
            monitors.append((int(w), int(h), int(x), int(y)))
    s = WineSession(a.wine_run, a.prefix, a.probe, a.work, dpi=a.dpi, monitors=monitors)
    try:
        env = dict(s.env, PW_AUTO_SCALE=str(a.auto_scale))
        if monitors:
            # Windows puts (0,0) at the primary monitor's top-left.
            left = min(x for w, h, x, y in monitors)
            top = min(y for w, h, x, y in monitors)
            env["PW_VIRTUAL_ORIGIN"] = f"{left - monitors[0][2]},{top - monitors[0][3]}"
        for _attempt in range(2):
            out = subprocess.run([s.wine, a.exe], env=env, capture_output=True, text=True, timeout=120)
            # NOTE(win32): glibc's loader now and then asserts as Wine exits (status 127),
            # after the program's work is done; that run says nothing, so it is made again.
            if out.returncode != 127 or "Inconsistency detected by ld.so" not in out.stderr:
                break
        print(out.stdout)
        check(out.returncode == 0 and "[  PASSED  ]" in out.stdout and "FAILED" not in out.stdout,
              f"{os.path.basename(a.exe)} at {a.dpi} dpi: exit status {out.returncode}")
    finally:
        s.close()


if __name__ == "__main__":
    run(main)
