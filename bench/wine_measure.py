#!/usr/bin/env python3
"""Whole-session cost of the Windows program under Wine, side by side with the floor
for the same window work (bench/win32_mover.c), each on a Wine session of its own
(Xvfb, prefix copy, wineserver), every case in every round of one run:

  pinewick 20 flakes   12 lights on the tree, toolbox closed, 24 December
  pinewick no snow     the same on 1 January
  mover all            20 flakes moved as pinewick moves them + 12 lights on a 43x46 window
  mover flakes         the flakes alone
  mover lights         the lights alone
  lean all, lean lights  the mover doing the same with what pinewick does beside it:
                       lights drawn through a window DC (--direct), every flake on one
                       beat (--beat); --cases lean

Per case: CPU (% of one core) of the program, of its wineserver and of the X server,
the program's wake-ups (voluntary context switches) per second and its start-up time
(start to the first window shown, as the probe sees it, so to the probe's own
granularity of about 0.1 s). Then the ratios: pinewick with snow to "mover all",
without snow to "mover lights" (program + wineserver).

--requests S measures no CPU: each case runs once under a wineserver that logs every
request (wineserver -d1), and S seconds of the program's UI thread's requests are
counted by name. Logging slows the server, so these runs are not the CPU figures.

  bench/wine_measure.py [--seconds 30] [--rounds 2] [--build build/windows]
                        [--exe OTHER/pinewick.exe] [--before OLD/pinewick.exe]
                        [--cases pinewick,mover,lean] [--requests 4]
"""
import argparse
import collections
import os
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e", "win32"))
from winetest import WineSession, by_class  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """CPU time of the process so far: its threads' run time to the nanosecond
    (schedstat), where /proc/PID/stat counts in 10 ms ticks, a twentieth of the whole
    of a case without snow over 20 s. Threads that ended are not in it (Wine's live
    as long as the process); without schedstat, stat's ticks."""
    total, found = 0, False
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return 0.0
    for t in tasks:
        try:
            with open(f"/proc/{pid}/task/{t}/schedstat") as f:
                total += int(f.read().split()[0])
                found = True
        except (OSError, ValueError, IndexError):
            pass
    if found:
        return total / 1e9
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return 0.0
    return (int(fields[11]) + int(fields[12])) / TICK  # utime + stime


def wakeups(pid):
    """Voluntary context switches of every thread of the process."""
    total = 0
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return 0
    for t in tasks:
        try:
            with open(f"/proc/{pid}/task/{t}/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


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


def server_requests(s, seconds):
    """Server requests per second of the busiest thread (the program's UI thread) over
    `seconds`, from the log of a wineserver started with -d1: (total, [(name, n/s)])."""
    log = s.request_log
    first = os.path.getsize(log)
    t0 = time.monotonic()
    time.sleep(seconds)
    last = os.path.getsize(log)
    elapsed = time.monotonic() - t0
    with open(log, "rb") as f:
        f.seek(first)
        lines = f.read(last - first).decode(errors="replace").splitlines()[1:]
    per_thread = collections.Counter()
    names = collections.Counter()
    for line in lines:
        thread, _, rest = line.partition(": ")
        if len(thread) != 4 or rest.startswith("*") or " = " in rest.split("(")[0] or ") = " in rest:
            continue
        name = rest.split("(")[0].strip()
        per_thread[thread] += 1
        names[(thread, name)] += 1
    if not per_thread:
        return 0, []
    main_thread, total = per_thread.most_common(1)[0]
    busiest = [(n, c / elapsed) for (t, n), c in names.most_common() if t == main_thread]
    return total / elapsed, busiest


def measure(a, case, seconds):
    program, arg = case
    work = os.path.join(a.work, f"run_{program}_{arg}".replace(" ", "_"))
    s = WineSession(a.wine_run, a.prefix, a.probe, work)
    server = None
    try:
        if a.requests:
            # A wineserver of our own that logs every request (too slow for the CPU figures).
            subprocess.run(["wineserver", "-k"], env=s.env, check=False)
            subprocess.run(["wineserver", "-w"], env=s.env, check=False, timeout=30)
            s.request_log = os.path.join(work, "requests.txt")
            server = subprocess.Popen(["wineserver", "-f", "-p", "-d1"], env=s.env,
                                      stderr=open(s.request_log, "w"))
            time.sleep(1)
        folder = os.path.join(work, "app")
        os.makedirs(folder)
        if program == "mover":
            image = "win32_mover.exe"
            exe = os.path.join(folder, image)
            shutil.copy(a.mover, exe)
            shown = "MoverTree" if arg.split()[0] == "lights" else "MoverFlake"
        else:
            image = "pinewick.exe"
            exe = os.path.join(folder, image)
            shutil.copy(a.before if program == "before" else a.exe, exe)
            lights_ini(os.path.join(folder, "pinewick.ini"))
            shown = "frmTree"
        started = time.monotonic()
        s.start(exe, *arg.split())
        s.wait_for("the first window", lambda: [w for w in by_class(s.windows(image), shown)
                                                if w["visible"] and (w["region"] or program == "mover")],
                   timeout=60, interval=0.05)
        startup = time.monotonic() - started
        time.sleep(5)  # past start-up and the probes' own cost
        if a.requests:
            return startup, None, server_requests(s, a.requests)
        groups = {"program": pids_of(s.prefix, image), "wineserver": pids_of(s.prefix, "wineserver"),
                  "X server": [s.xvfb.pid]}
        before = {k: sum(cpu_seconds(p) for p in v) for k, v in groups.items()}
        woke = sum(wakeups(p) for p in groups["program"])
        t0 = time.monotonic()
        time.sleep(seconds)
        elapsed = time.monotonic() - t0
        after = {k: sum(cpu_seconds(p) for p in v) for k, v in groups.items()}
        usage = {k: 100.0 * (after[k] - before[k]) / elapsed for k in groups}
        usage["wake-ups"] = (sum(wakeups(p) for p in groups["program"]) - woke) / elapsed
        return startup, usage, None
    finally:
        s.close()
        if server:
            server.wait(timeout=30)


CASES = {
    "pinewick": [("pinewick", "1224"), ("pinewick", "0101")],
    "before": [("before", "1224"), ("before", "0101")],
    "mover": [("mover", "all"), ("mover", "flakes"), ("mover", "lights")],
    "lean": [("mover", "all --direct --beat"), ("mover", "lights --direct")],
}
NAMES = {("pinewick", "1224"): "pinewick 20 flakes", ("pinewick", "0101"): "pinewick no snow",
         ("before", "1224"): "before 20 flakes", ("before", "0101"): "before no snow",
         ("mover", "all"): "mover all", ("mover", "flakes"): "mover flakes", ("mover", "lights"): "mover lights",
         ("mover", "all --direct --beat"): "lean all", ("mover", "lights --direct"): "lean lights"}
# Each program's case against its floor.
RATIOS = [(("pinewick", "1224"), ("mover", "all")), (("pinewick", "0101"), ("mover", "lights")),
          (("pinewick", "1224"), ("mover", "all --direct --beat")), (("pinewick", "0101"), ("mover", "lights --direct")),
          (("before", "1224"), ("mover", "all")), (("before", "0101"), ("mover", "lights"))]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seconds", type=float, default=30)
    ap.add_argument("--rounds", type=int, default=2)
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "windows"))
    ap.add_argument("--exe", help="the pinewick.exe to measure (default: the build's)")
    ap.add_argument("--before", help="another pinewick.exe to measure beside it, as \"before\"")
    ap.add_argument("--cases", default="pinewick,mover", help="comma-separated: pinewick, before, mover, lean")
    ap.add_argument("--requests", type=float, default=0,
                    help="instead of CPU: server requests per second over this many seconds")
    a = ap.parse_args()
    a.build = os.path.abspath(a.build)
    a.exe = os.path.abspath(a.exe or os.path.join(a.build, "pinewick.exe"))
    a.mover = os.path.join(a.build, "bench", "win32_mover.exe")
    a.wine_run = os.path.join(ROOT, "platform", "win32", "wine-run.sh")
    a.prefix = os.path.join(a.build, "wine")
    a.probe = os.path.join(a.build, "tests", "e2e", "win32", "pwprobe.exe")
    a.work = os.path.join(a.build, "bench_wine")
    cases = [c for group in a.cases.split(",") for c in CASES[group.strip()]]
    if any(p == "before" for p, _ in cases) and not a.before:
        ap.error("--before names the other pinewick.exe")
    for path in [a.exe, a.probe] + ([a.mover] if any(p == "mover" for p, _ in cases) else []):
        if not os.path.exists(path):
            sys.exit(f"no {path}: build the windows preset first")
    if a.requests:
        for case in cases:
            _, _, (total, busiest) = measure(a, case, a.seconds)
            print(f"{NAMES[case]:<19} {total:7.0f} server requests/s: "
                  + ", ".join(f"{n} {c:.0f}" for n, c in busiest[:10]), flush=True)
        return
    print(f"{'round':>5} {'case':<19} {'start-up s':>10} {'program %':>10} {'wineserver %':>13} "
          f"{'X server %':>11} {'prog+ws %':>10} {'wake-ups/s':>11}")
    results = collections.defaultdict(list)
    xresults = collections.defaultdict(list)
    for r in range(1, a.rounds + 1):
        for case in cases:
            startup, u, _ = measure(a, case, a.seconds)
            both = u["program"] + u["wineserver"]
            results[case].append(both)
            xresults[case].append(u["X server"])
            print(f"{r:>5} {NAMES[case]:<19} {startup:>10.2f} {u['program']:>10.2f} {u['wineserver']:>13.2f} "
                  f"{u['X server']:>11.2f} {both:>10.2f} {u['wake-ups']:>11.0f}", flush=True)
    print()
    for num, den in RATIOS:
        if num in results and den in results:
            def ratios(values):
                return ", ".join(f"{n / d:.2f}" if d > 0 else "-" for n, d in zip(values[num], values[den]))
            print(f"{NAMES[num]} / {NAMES[den]}: program + wineserver {ratios(results)}; "
                  f"X server {ratios(xresults)}")
    for case, values in results.items():
        if len(values) > 1:
            print(f"noise {NAMES[case]}: {min(values):.2f}..{max(values):.2f} % "
                  f"(spread {statistics.pstdev(values):.2f})")


if __name__ == "__main__":
    main()
