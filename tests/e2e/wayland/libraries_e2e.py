#!/usr/bin/env python3
"""The Wayland backend's libraries are opened only when it is chosen: the program on X11
maps none of libwayland-client, libxkbcommon, libfontconfig and libfreetype, and on a
Wayland desktop whose libwayland-client cannot be opened it says so and shows the tree
on X11 (XWayland) instead.

    libraries_e2e.py CASE --program pinewick --probe x11_probe --work DIR
"""
import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "package"))
import swaytest  # noqa: E402
from swaytest import Failure, check, wait_for  # noqa: E402
from xsession import Display  # noqa: E402

WAYLAND_LIBRARIES = ("libwayland-client", "libxkbcommon", "libfontconfig", "libfreetype")
ABSENT = "libpinewick-absent.so.0"  # a client library nobody has


def mapped_libraries(pid):
    with open(f"/proc/{pid}/maps") as f:
        return {os.path.basename(line.split()[-1]) for line in f if "/" in line}


def tree_mapped(probe, env, program):
    if program.poll() is not None:
        raise Failure(f"the program ended with status {program.returncode}")
    r = subprocess.run([probe], env=env, capture_output=True, text=True, timeout=30)
    return any(line.split()[1:2] == ["frmTree"] and " mapped " in line for line in r.stdout.splitlines())


def run_until_shown(a, work, env, x_env):
    """Starts the program; returns its stderr and what it mapped once the tree shows on X."""
    program_path = os.path.join(work, "pinewick")
    shutil.copy(a.program, program_path)
    env = dict(env, HOME=work, LC_ALL="ja_JP.UTF-8", XDG_CONFIG_HOME=os.path.join(work, "config"))
    err_path = os.path.join(work, "pinewick.err")
    with open(err_path, "w") as err:
        program = subprocess.Popen([program_path, "1201"], env=env, stdout=subprocess.DEVNULL, stderr=err,
                                   start_new_session=True)
    try:
        wait_for("the tree on X", lambda: tree_mapped(a.probe, x_env, program), 30)
        libraries = mapped_libraries(program.pid)
    finally:
        program.kill()
        program.wait(timeout=10)
    with open(err_path) as f:
        return f.read(), libraries


def check_none_mapped(what, libraries):
    opened = sorted(l for l in libraries if l.startswith(WAYLAND_LIBRARIES))
    check(not opened, f"{what}: the program mapped {opened}")


def on_x11(a, work):
    """Plain X (Xvfb), no WAYLAND_DISPLAY."""
    with Display() as display:
        env = {k: v for k, v in os.environ.items() if k != "WAYLAND_DISPLAY"}
        env["DISPLAY"] = display.name
        err, libraries = run_until_shown(a, work, env, env)
    check_none_mapped("on X11", libraries)
    check("Wayland" not in err and "wayland" not in err, f"on X11 the program spoke of Wayland: {err!r}")


def no_client(a, work):
    """sway, which offers the layer shell, but libwayland-client cannot be opened."""
    with swaytest.Sway(work) as sway:
        env = dict(sway.client_env(), DISPLAY=sway.x_display, PINEWICK_TEST_WAYLAND_CLIENT=ABSENT)
        err, libraries = run_until_shown(a, work, env, sway.x_env())
    check(ABSENT in err and "using X11" in err, f"no word of the missing library: {err!r}")
    check_none_mapped("without libwayland-client", libraries)


def native(a, work):
    """sway: the backend is chosen and has its client and keyboard libraries; the font
    libraries wait for the first text."""
    with swaytest.Sway(work) as sway:
        program_path = os.path.join(work, "pinewick")
        shutil.copy(a.program, program_path)
        env = dict(sway.client_env(), HOME=work, LC_ALL="ja_JP.UTF-8", XDG_CONFIG_HOME=os.path.join(work, "config"),
                   PINEWICK_WAYLAND_TRACE="1")
        program = subprocess.Popen([program_path, "1201"], env=env, stdout=subprocess.PIPE,
                                   stderr=open(os.path.join(work, "pinewick.err"), "w"), start_new_session=True)
        sway.children.append(program)
        trace = swaytest.LineReader(program.stdout, os.path.join(work, "pinewick.log"))
        wait_for("the tree on the compositor", lambda: any(l.startswith("place frmTree") for l in trace.poll()), 30)
        libraries = mapped_libraries(program.pid)
    names = sorted(l for l in libraries if l.startswith(WAYLAND_LIBRARIES))
    check(any(l.startswith("libwayland-client") for l in names) and any(l.startswith("libxkbcommon") for l in names),
          f"on Wayland the program mapped only {names}")
    check(not any(l.startswith(("libfontconfig", "libfreetype")) for l in names),
          f"before any text the program mapped {names}")


CASES = {"x11": on_x11, "no_client": no_client, "native": native}


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("case", choices=sorted(CASES))
    ap.add_argument("--program", required=True)
    ap.add_argument("--probe", required=True)
    ap.add_argument("--work", required=True)
    a = ap.parse_args()
    a.program, a.probe = os.path.abspath(a.program), os.path.abspath(a.probe)
    if a.case != "x11" and swaytest.missing_tools():
        print("missing:", " ".join(swaytest.missing_tools()))
        return swaytest.MISSING
    work = os.path.join(swaytest.work_folder(a.work), a.case)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    try:
        CASES[a.case](a, work)
    except Failure as e:
        print(f"{a.case}: FAILED: {e}")
        return 1
    print(f"{a.case}: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
