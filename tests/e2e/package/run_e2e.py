#!/usr/bin/env python3
"""`make run` keeps the settings in the per-user folder, never in the build tree, so
`make clean` keeps the decoration: tools/run.sh starts the program on a private
Xvfb, the user chooses "終了" (exit) from the tree's menu, and the scene is written to
$XDG_CONFIG_HOME/pinewick/pinewick.ini, or ~/.config/pinewick/ when XDG_CONFIG_HOME
is unset or not an absolute path.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import Display, Failure, check, end, run, wait_for  # noqa: E402


class Desktop:
    def __init__(self, display, probe):
        self.env = dict(os.environ, DISPLAY=display.name)
        self.probe_exe = probe

    def probe(self, *args):
        r = subprocess.run([self.probe_exe, *args], capture_output=True, text=True, env=self.env)
        return r.stdout.splitlines() if r.returncode == 0 else []

    def mapped(self, name):
        return any(line.split()[1] == name and " mapped " in line for line in self.probe())

    def click(self, x, y, button):
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", str(button)], env=self.env, check=True)

    def exit_from_menu(self):
        """Right-click the middle of the tree's widest band, choose 終了."""
        # Mapped a moment before it is shaped at start-up.
        rects = wait_for("the tree's shape", lambda: [list(map(int, line.split()))
                                                       for line in self.probe("shape", "frmTree")])
        left, top, right, bottom = max(rects, key=lambda r: (r[2] - r[0]) * (r[3] - r[1]))
        # Pressed again if a loaded machine lost the press.
        for attempt in range(3):
            self.click((left + right) // 2, (top + bottom) // 2, 3)
            try:
                wait_for("the tree's menu", lambda: self.mapped("mpop"), timeout=8)
                break
            except Failure:
                if attempt == 2:
                    raise
                subprocess.run(["xdotool", "key", "Escape"], env=self.env, check=True)
        for line in self.probe("menu", "mpop"):
            x, y, w, h, _id, _kind, _checked, caption = line.split(maxsplit=7)
            if caption == "終了":
                self.click(int(x) + int(w) // 2, int(y) + int(h) // 2, 1)
                return
        raise Failure("no 終了 in the tree's menu")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--run-sh", required=True)
    ap.add_argument("--build", required=True, help="the build folder that holds pinewick")
    ap.add_argument("--probe", required=True, help="x11_probe")
    ap.add_argument("--work", required=True)
    a = ap.parse_args()
    a.run_sh, a.build, a.work = map(os.path.abspath, (a.run_sh, a.build, a.work))
    shutil.rmtree(a.work, ignore_errors=True)
    os.makedirs(a.work)
    beside = os.path.join(a.build, "pinewick.ini")
    before = os.path.getmtime(beside) if os.path.exists(beside) else None

    with Display() as display:
        desktop = Desktop(display, a.probe)
        home = os.path.join(a.work, "home")
        config = os.path.join(a.work, "config")
        cases = [
            ("XDG_CONFIG_HOME absolute", {"XDG_CONFIG_HOME": config}, os.path.join(config, "pinewick")),
            ("XDG_CONFIG_HOME unset", {}, os.path.join(home, ".config", "pinewick")),
            ("XDG_CONFIG_HOME relative", {"XDG_CONFIG_HOME": "config"}, os.path.join(home, ".config", "pinewick")),
        ]
        for what, extra, folder in cases:
            shutil.rmtree(home, ignore_errors=True)
            shutil.rmtree(config, ignore_errors=True)
            os.makedirs(home)
            env = {k: v for k, v in desktop.env.items() if k != "XDG_CONFIG_HOME"}
            env.update(HOME=home, **extra)
            log_path = os.path.join(a.work, "run.log")
            with open(log_path, "w") as log:
                p = subprocess.Popen(["bash", a.run_sh, a.build, "0701"], env=env, cwd=a.work, stdout=log,
                                     stderr=subprocess.STDOUT)
            try:
                def tree_shown():
                    if p.poll() is not None:
                        with open(log_path) as f:
                            raise Failure(f"{what}: run.sh ended with status {p.returncode}: {f.read()}")
                    return desktop.mapped("frmTree")
                wait_for(f"the tree ({what})", tree_shown)
                desktop.exit_from_menu()
                started = time.monotonic()
                while p.poll() is None and time.monotonic() - started < 15:
                    time.sleep(0.1)
                check(p.returncode == 0, f"{what}: the exit command did not end the program (status {p.poll()})")
            finally:
                end(p)
            ini = os.path.join(folder, "pinewick.ini")
            check(os.path.isfile(ini), f"{what}: no settings file in {folder}: {os.listdir(a.work)}")
            with open(ini, encoding="latin-1") as f:
                text = f.read()
            check("[ItemTree]" in text and "TYPE=Tree" in text, f"{what}: the exit command's scene is not in {ini}")
            print(f"{what}: the scene went to {os.path.relpath(ini, a.work)}")
        after = os.path.getmtime(beside) if os.path.exists(beside) else None
        check(after == before, f"a settings file was written beside the built program: {beside}")


if __name__ == "__main__":
    run(main)
