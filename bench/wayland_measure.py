"""The native Wayland backend beside the X11 one under XWayland, each on a sway of its
own (headless, pixman), both at the same time so that whatever else loads the machine
loads them alike: CPU of the program, the compositor and XWayland, the program's
wake-ups (voluntary context switches) and RSS, with 12 lights on the tree and snow
(24 December: 20 flakes), in rounds.

    wayland_measure.py --native build/linux/pinewick --x11 build/linux/pinewick \\
                       [--seconds 10] [--rounds 2]
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e", "wayland"))
import swaytest  # noqa: E402


def cpu_ns(pid):
    """The scheduler's own count of the CPU time (finer than the clock ticks of stat)."""
    with open(f"/proc/{pid}/schedstat") as f:
        return int(f.read().split()[0])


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


def settings():
    """The twelve lights of slots 20..31 on the tree in three rows, as bench/side_by_side.sh
    has them (offsets in twips)."""
    text = "[ItemTree]\r\nTYPE=Tree\r\nFREE=OFF\r\n"
    for i in range(12):
        text += f"[Item{20 + i}]\r\nINBOX=False\r\nX={(8 + (i % 4) * 7) * 15}\r\nY={(28 + (i // 4) * 11) * 15}\r\n"
    return text


class Run:
    """One program on a sway of its own."""

    def __init__(self, kind, exe, work, extra_env):
        self.kind = kind
        self.sway = swaytest.Sway(os.path.join(work, kind))
        xwayland = pid_of("Xwayland", os.getpgid(self.sway.sway.pid))
        folder = os.path.join(self.sway.work, "program")
        os.makedirs(folder)
        program = os.path.join(folder, "pinewick")
        shutil.copy(exe, program)
        with open(os.path.join(folder, "pinewick.ini"), "w", newline="") as f:
            f.write(settings())
        env = dict(self.sway.client_env() if kind == "native" else self.sway.x_env(), HOME=self.sway.work,
                   XDG_CONFIG_HOME=os.path.join(self.sway.work, "config"), **extra_env)
        self.p = subprocess.Popen([program, "1224"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  start_new_session=True)
        self.sway.children.append(self.p)
        # sway's own process is the setpriv/env chain's last exec: the same pid.
        self.pids = {"program": self.p.pid, "sway": self.sway.sway.pid}
        if xwayland:
            self.pids["Xwayland"] = xwayland

    def sample(self):
        return {k: cpu_ns(v) for k, v in self.pids.items()}, status(self.p.pid, "voluntary_ctxt_switches")

    def close(self):
        self.sway.close()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--native", required=True)
    ap.add_argument("--x11", required=True)
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--rounds", type=int, default=2)
    ap.add_argument("--work", default="/tmp/pinewick-wayland-measure")
    ap.add_argument("--env", action="append", default=[], help="NAME=VALUE for the native program")
    a = ap.parse_args()
    extra = dict(e.split("=", 1) for e in a.env)
    print(f"{'round':<5} {'backend':<16} {'program %':>9} {'sway %':>7} {'Xwayland %':>10} {'total %':>8} "
          f"{'wake-ups/s':>10} {'RSS KiB':>8}")
    for round_ in range(1, a.rounds + 1):
        runs = []
        try:
            runs = [Run("native", a.native, a.work, extra), Run("x11", a.x11, a.work, {})]
            time.sleep(3)  # start-up and the first flakes
            for r in runs:
                swaytest.check(r.p.poll() is None, f"the {r.kind} program ended at start-up")
            t0 = time.monotonic()
            before = [r.sample() for r in runs]
            time.sleep(a.seconds)
            after = [r.sample() for r in runs]
            t = time.monotonic() - t0
            for r, (c0, w0), (c1, w1) in zip(runs, before, after):
                used = {k: (c1[k] - c0[k]) / 1e9 / t * 100 for k in c0}
                name = "native Wayland" if r.kind == "native" else "X11 on XWayland"
                print(f"{round_:<5} {name:<16} {used['program']:>9.2f} {used['sway']:>7.2f} "
                      f"{used.get('Xwayland', 0):>10.2f} {sum(used.values()):>8.2f} {(w1 - w0) / t:>10.1f} "
                      f"{status(r.p.pid, 'VmRSS'):>8}", flush=True)
        finally:
            for r in runs:
                r.close()


if __name__ == "__main__":
    main()
