"""The native Wayland backend beside the X11 one under XWayland, on the same sway
(headless, pixman): CPU of the program, the compositor and XWayland, the program's
wake-ups and RSS, with snow (24 December: 20 flakes), side by side in one run.

    wayland_measure.py --native build/linux/tests/e2e/wayland/native_pinewick \\
                       --x11 build/linux/pinewick [--seconds 10]
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e", "wayland"))
import swaytest  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK  # utime, stime


def status(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def pid_of(name, parent_group):
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/comm") as f:
                    if f.read().strip() == name and os.getpgid(int(entry)) == parent_group:
                        return int(entry)
            except (OSError, ProcessLookupError):
                pass
    return None


def measure(kind, exe, seconds, work):
    with swaytest.Sway(os.path.join(work, kind)) as sway:
        xwayland = pid_of("Xwayland", os.getpgid(sway.sway.pid))
        program = os.path.join(sway.work, "pinewick")
        shutil.copy(exe, program)
        env = dict(sway.client_env() if kind == "native" else sway.x_env(), HOME=sway.work,
                   XDG_CONFIG_HOME=os.path.join(sway.work, "config"))
        p = subprocess.Popen([program, "1224"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             start_new_session=True)
        sway.children.append(p)
        time.sleep(3)  # start-up and the first flakes
        pids = {"program": p.pid, "sway": sway.sway.pid}
        if xwayland:
            pids["Xwayland"] = xwayland
        # sway's own process is the setpriv/env chain's last exec: the same pid.
        before = {k: cpu_seconds(v) for k, v in pids.items()}
        wake_before = status(p.pid, "voluntary_ctxt_switches") + status(p.pid, "nonvoluntary_ctxt_switches")
        time.sleep(seconds)
        after = {k: cpu_seconds(v) for k, v in pids.items()}
        wakes = status(p.pid, "voluntary_ctxt_switches") + status(p.pid, "nonvoluntary_ctxt_switches") - wake_before
        rss = status(p.pid, "VmRSS")
        used = {k: (after[k] - before[k]) / seconds * 100 for k in pids}
        return used, wakes / seconds, rss


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--native", required=True)
    ap.add_argument("--x11", required=True)
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--work", default="/tmp/pinewick-wayland-measure")
    a = ap.parse_args()
    rows = [("native Wayland", measure("native", a.native, a.seconds, a.work)),
            ("X11 on XWayland", measure("x11", a.x11, a.seconds, a.work))]
    print(f"{'backend':<16} {'program %':>9} {'sway %':>7} {'Xwayland %':>10} {'total %':>8} {'wake-ups/s':>10} "
          f"{'RSS KiB':>8}")
    for name, (used, wakes, rss) in rows:
        total = sum(used.values())
        print(f"{name:<16} {used['program']:>9.1f} {used['sway']:>7.1f} {used.get('Xwayland', 0):>10.1f} "
              f"{total:>8.1f} {wakes:>10.0f} {rss:>8}")


if __name__ == "__main__":
    main()
