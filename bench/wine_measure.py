#!/usr/bin/env python3
"""Whole-session cost of the Windows program under Wine: CPU (% of one core) of
pinewick.exe, of its wineserver and of the X server over a stretch of time, with 12
lights on the tree, the toolbox closed, 20 flakes (24 December) and without snow
(1 January); and the start-up time (start to the tree shown with its shape, as the
probe sees it, so to the probe's own granularity of about 0.1 s).

  bench/wine_measure.py [--seconds 30] [--build build/windows] [--rounds 2]
"""
import argparse
import os
import shutil
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e", "win32"))
from winetest import WineSession, by_class  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def pids_of(prefix, name):
    """Processes of this Wine prefix whose command line names `name`."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                cmd = f.read().replace(b"\0", b" ").decode(errors="replace")
            with open(f"/proc/{pid}/environ", "rb") as f:
                env = f.read().split(b"\0")
        except OSError:
            continue
        if name in cmd and f"WINEPREFIX={prefix}".encode() in env:
            found.append(int(pid))
    return found


def lights_ini(path):
    with open(path, "w", newline="") as f:
        f.write("[ItemTree]\r\nTYPE=Tree\r\nFREE=OFF\r\n")
        for i in range(12):
            f.write(f"[Item{20 + i}]\r\nINBOX=False\r\nX={(8 + (i % 4) * 7) * 15}\r\nY={(28 + (i // 4) * 11) * 15}\r\n")


def measure(a, date, seconds):
    work = os.path.join(a.work, f"run_{date}")
    s = WineSession(a.wine_run, a.prefix, a.probe, work)
    try:
        folder = os.path.join(work, "app")
        os.makedirs(folder)
        exe = os.path.join(folder, "pinewick.exe")
        shutil.copy(os.path.join(a.build, "pinewick.exe"), exe)
        lights_ini(os.path.join(folder, "pinewick.ini"))
        started = time.monotonic()
        s.start(exe, date)
        s.wait_for("the tree", lambda: [w for w in by_class(s.windows("pinewick.exe"), "frmTree")
                                        if w["visible"] and w["region"]], timeout=60, interval=0.05)
        startup = time.monotonic() - started
        time.sleep(5)  # past start-up and the probes' own cost
        program = pids_of(s.prefix, "pinewick.exe")
        server = pids_of(s.prefix, "wineserver")
        xserver = [s.xvfb.pid]
        groups = {"program": program, "wineserver": server, "X server": xserver}
        before = {k: sum(cpu_ticks(p) for p in v) for k, v in groups.items()}
        t0 = time.monotonic()
        time.sleep(seconds)
        elapsed = time.monotonic() - t0
        after = {k: sum(cpu_ticks(p) for p in v) for k, v in groups.items()}
        usage = {k: 100.0 * (after[k] - before[k]) / TICK / elapsed for k in groups}
        return startup, usage
    finally:
        s.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seconds", type=float, default=30)
    ap.add_argument("--rounds", type=int, default=2)
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "windows"))
    a = ap.parse_args()
    a.build = os.path.abspath(a.build)
    a.wine_run = os.path.join(ROOT, "platform", "win32", "wine-run.sh")
    a.prefix = os.path.join(a.build, "wine")
    a.probe = os.path.join(a.build, "tests", "e2e", "win32", "pwprobe.exe")
    a.work = os.path.join(a.build, "bench_wine")
    print(f"{'round':>5} {'case':<10} {'start-up s':>10} {'program %':>10} {'wineserver %':>13} "
          f"{'X server %':>11} {'prog+ws %':>10}")
    for r in range(1, a.rounds + 1):
        for date, case in (("1224", "20 flakes"), ("0101", "no snow")):
            startup, u = measure(a, date, a.seconds)
            print(f"{r:>5} {case:<10} {startup:>10.2f} {u['program']:>10.2f} {u['wineserver']:>13.2f} "
                  f"{u['X server']:>11.2f} {u['program'] + u['wineserver']:>10.2f}", flush=True)


if __name__ == "__main__":
    main()
