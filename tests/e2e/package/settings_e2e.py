#!/usr/bin/env python3
"""The Linux program's settings file among other copies and other users, on a private
Xvfb: one copy per settings file however it is named (a hard link) and one for each
file, a start held by a copy on another display fails and says so, a lock file that
another user put beside the file is no copy of ours, a shared install keeps no second
user out, the user's folder is not another user's link and a folder in the file's
place does not hide the file beside the program, --quit says when a copy did not end,
and "start at login" says when it could not be set.

Runs as root (as CI does), to have other users; without root the cases that need one
are left out, and said.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_e2e import Desktop  # noqa: E402
from xsession import Display, Failure, check, end, run, wait_for  # noqa: E402

NOBODY = 65534
OTHER = 54321


def as_user(uid):
    def drop():
        os.setgroups([])
        os.setgid(uid)
        os.setuid(uid)
    return drop


class Copies:
    """The copies of the program started on one display; each is ended at the end."""

    def __init__(self, desktop, work):
        self.desktop, self.work, self.started = desktop, work, []

    def home(self, name, uid=None):
        home = os.path.join(self.work, name)
        os.makedirs(home, exist_ok=True)
        if uid is not None:
            os.chown(home, uid, uid)
        return home

    def start(self, program, args, home, uid=None, log="copy"):
        env = {k: v for k, v in self.desktop.env.items() if k not in ("XDG_CONFIG_HOME", "XDG_RUNTIME_DIR")}
        env.update(HOME=home, LANG="C.UTF-8")
        log_path = os.path.join(self.work, f"{log}.log")
        with open(log_path, "w") as f:
            if uid is not None:
                os.chown(log_path, uid, uid)
            p = subprocess.Popen([program, *args], env=env, stdout=f, stderr=subprocess.STDOUT,
                                 preexec_fn=as_user(uid) if uid is not None else None)
        p.log_path = log_path
        self.started.append(p)
        return p

    def said(self, p):
        with open(p.log_path) as f:
            return f.read()

    def trees(self):
        return [line for line in self.desktop.probe() if line.split()[1] == "frmTree" and " mapped " in line]

    def wait_trees(self, n, what):
        wait_for(f"{n} tree(s): {what}", lambda: len(self.trees()) == n)

    def wait_running(self, p, n, what):
        def up():
            check(p.poll() is None, f"{what}: the copy ended with status {p.returncode}: {self.said(p)}")
            return len(self.trees()) == n
        wait_for(f"{what}: its tree", up)

    def wait_end(self, p, what, timeout=30):
        wait_for(f"{what}: the copy's end", lambda: p.poll() is not None, timeout=timeout)
        return p.returncode

    def end_all(self):
        for p in self.started:
            if p.poll() is None:
                try:
                    os.kill(p.pid, signal.SIGCONT)
                except ProcessLookupError:
                    pass
                end(p)
        self.started = []
        wait_for("no tree left", lambda: not self.trees())


def folder(path, mode=0o755, uid=None):
    os.makedirs(path, exist_ok=True)
    if uid is not None:
        os.chown(path, uid, uid)
    os.chmod(path, mode)
    return path


def spit(path, text, mode=0o644):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)


def one_copy_per_file_by_any_name(c, program, work):
    a, b = folder(os.path.join(work, "a")), folder(os.path.join(work, "b"))
    spit(os.path.join(a, "p.ini"), "[ItemTree]\nTYPE=Tree\n")
    os.link(os.path.join(a, "p.ini"), os.path.join(b, "hard.ini"))
    home = c.home("home-links")
    first = c.start(program, ["--settings", os.path.join(a, "p.ini"), "1224"], home, log="first")
    c.wait_running(first, 1, "the first copy")
    second = c.start(program, ["--settings", os.path.join(b, "hard.ini"), "1224"], home, log="second")
    status = c.wait_end(second, "a copy on a hard link of the first one's file")
    said = c.said(second)
    check(status == 0 and f"another copy (process {first.pid}) runs on {b}/hard.ini" in said and "brought up" in said,
          f"a second copy on a hard link of the file: status {status}, said {said!r}")
    check(len(c.trees()) == 1, f"trees after the second start: {c.trees()}")
    # Another file is another settings file: its copy runs beside the first.
    spit(os.path.join(b, "own.ini"), "[ItemTree]\nTYPE=Tree\n")
    third = c.start(program, ["--settings", os.path.join(b, "own.ini"), "1224"], home, log="third")
    c.wait_running(third, 2, "a copy on a file of its own")
    print("one copy per file: a hard link of the file is the same file; a file of its own runs beside it")
    c.end_all()


def two_portable_copies_each_on_its_own_file(c, program, work):
    home = c.home("home-two")
    copies = []
    for name in ("one", "two"):
        place = folder(os.path.join(work, name))
        shutil.copy(program, os.path.join(place, "pinewick"))
        spit(os.path.join(place, "pinewick.ini"), "[ItemTree]\nTYPE=Tree\n")
        copies.append(c.start(os.path.join(place, "pinewick"), ["1224"], home, log=f"portable-{name}"))
        c.wait_running(copies[-1], len(copies), f"the portable copy in {name}/")
    c.end_all()
    for name in ("one", "two"):
        with open(os.path.join(work, name, "pinewick.ini")) as f:
            check("\nX=" in f.read(), f"{name}/pinewick.ini was not saved at the end")
    check(not os.path.exists(os.path.join(home, ".config")), f"a per-user folder was made: {os.listdir(home)}")
    print("two portable copies, each on its own file, run side by side; no per-user folder is made")


def a_start_held_elsewhere_fails_and_says_so(c, program, work):
    q = folder(os.path.join(work, "elsewhere"))
    spit(os.path.join(q, "p.ini"), "[ItemTree]\nTYPE=Tree\n")
    home = c.home("home-elsewhere")
    first = c.start(program, ["--settings", os.path.join(q, "p.ini"), "1224"], home, log="here")
    c.wait_running(first, 1, "the copy on this display")
    with Display() as other:
        there = Desktop(other, c.desktop.probe_exe)
        env = {k: v for k, v in there.env.items() if k not in ("XDG_CONFIG_HOME", "XDG_RUNTIME_DIR")}
        env.update(HOME=home, LANG="C.UTF-8")
        log_path = os.path.join(work, "there.log")
        with open(log_path, "w") as f:
            second = subprocess.Popen([program, "--settings", os.path.join(q, "p.ini"), "1224"], env=env,
                                      stdout=f, stderr=subprocess.STDOUT)
        try:
            def message():
                check(second.poll() is None, f"the copy on the other display ended at once, status {second.returncode}")
                return [line for line in there.probe() if line.split()[1] == "MsgBox" and " mapped " in line]
            wait_for("the message on the other display", message)
            there.probe("close", "MsgBox")
            wait_for("the end of the copy on the other display", lambda: second.poll() is not None)
        finally:
            end(second)
        with open(log_path) as f:
            said = f.read()
        check(second.returncode == 4 and f"another copy (process {first.pid})" in said and "not on this display" in said,
              f"a start held by a copy on another display: status {second.returncode}, said {said!r}")
        # A logout while that message is up ends it.
        with open(log_path, "w") as f:
            third = subprocess.Popen([program, "--settings", os.path.join(q, "p.ini"), "1224"], env=env,
                                     stdout=f, stderr=subprocess.STDOUT)
        try:
            wait_for("the message again", lambda: any(line.split()[1] == "MsgBox" and " mapped " in line
                                                      for line in there.probe()))
            third.terminate()
            wait_for("the end of the copy told to end while its message was up", lambda: third.poll() is not None,
                     timeout=10)
        finally:
            end(third)
    print(f"a start held by a copy on another display: a message, status {second.returncode}, {said.strip()!r}")
    c.end_all()


def another_users_lock_file_is_no_copy(c, program, work):
    shared = folder(os.path.join(work, "shared"), 0o1777)
    ini = os.path.join(shared, "p.ini")
    spit(ini, "[ItemTree]\nTYPE=Tree\n", 0o666)
    lock = os.path.join(shared, ".p.ini.lock")
    # As an earlier version's lock, with a pid that is not ours to trust.
    holder = subprocess.Popen(
        ["flock", "-x", lock, "sh", "-c", f"printf '1\\n' > '{lock}'; echo held; cat"],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, preexec_fn=as_user(OTHER))
    try:
        check(holder.stdout.readline().strip() == "held", "the other user's lock was not taken")
        p = c.start(program, ["--settings", ini, "1224"], c.home("home-shared"), log="shared")
        c.wait_running(p, 1, "a copy beside another user's lock file")
        print("another user's lock file beside the settings file: the program runs")
    finally:
        holder.stdin.close()
        holder.wait(timeout=10)
        c.end_all()


def a_shared_install_keeps_no_user_out(c, program, work):
    install = folder(os.path.join(work, "install"))
    shutil.copy(program, os.path.join(install, "pinewick"))
    spit(os.path.join(install, "pinewick.ini"), "[ItemTree]\nTYPE=Tree\n")
    os.chmod(install, 0o555)
    first = c.start(os.path.join(install, "pinewick"), ["1224"], c.home("home-nobody", NOBODY), NOBODY, "nobody")
    c.wait_running(first, 1, "the first user's copy of the shared install")
    second = c.start(os.path.join(install, "pinewick"), ["1224"], c.home("home-other", OTHER), OTHER, "other")
    c.wait_running(second, 2, "a second user's copy of the shared install")
    check(first.poll() is None, "the first user's copy ended")
    print("a shared install: a second user's copy runs beside the first user's")
    c.end_all()
    check(sorted(os.listdir(install)) == ["pinewick", "pinewick.ini"], f"the shared folder: {os.listdir(install)}")


def the_users_folder_and_file_are_the_users(c, program, work):
    # The per-user folder is a link that another user owns: not followed.
    theirs = folder(os.path.join(work, "theirs"), 0o777, OTHER)
    home = c.home("home-planted")
    folder(os.path.join(home, ".config"), 0o700)
    os.symlink(theirs, os.path.join(home, ".config", "pinewick"))
    os.lchown(os.path.join(home, ".config", "pinewick"), OTHER, OTHER)
    portable = folder(os.path.join(work, "portable"))
    shutil.copy(program, os.path.join(portable, "pinewick"))
    spit(os.path.join(portable, "pinewick.ini"), "[ItemTree]\nTYPE=Tree\n")
    p = c.start(os.path.join(portable, "pinewick"), ["1224"], home, log="planted")
    c.wait_running(p, 1, "a copy whose per-user folder is another user's link")
    check(not os.listdir(theirs), f"files in the other user's folder: {os.listdir(theirs)}")
    c.end_all()
    check(not os.listdir(theirs), f"files in the other user's folder after the end: {os.listdir(theirs)}")

    # A folder where the per-user file would be does not hide the file beside the program.
    home = c.home("home-folder")
    folder(os.path.join(home, ".config", "pinewick", "pinewick.ini"), 0o700)
    spit(os.path.join(portable, "pinewick.ini"), "[ItemTree]\nTYPE=Tree\nFREE=ON\n[Mine]\nK=1\n")
    p = c.start(os.path.join(portable, "pinewick"), ["1224"], home, log="folder")
    c.wait_running(p, 1, "a copy with a folder in the per-user file's place")
    end(p)  # the desktop's close request: the scene is saved
    check(p.returncode == 0, f"the close request ended the copy with status {p.returncode}: {c.said(p)}")
    with open(os.path.join(portable, "pinewick.ini")) as f:
        text = f.read()
    check("[Mine]" in text and "\nX=" in text, f"the file beside the program was not the one saved:\n{text}")
    print("the per-user folder: another user's link is not followed; a folder in the file's place hides nothing")
    c.wait_trees(0, "after the close request")


def quit_says_when_a_copy_does_not_end(c, program, work):
    q = folder(os.path.join(work, "q"))
    spit(os.path.join(q, "p.ini"), "[ItemTree]\nTYPE=Tree\n")
    home = c.home("home-quit")
    p = c.start(program, ["--settings", os.path.join(q, "p.ini"), "1224"], home, log="stopped")
    c.wait_running(p, 1, "the copy to be asked to quit")
    os.kill(p.pid, signal.SIGSTOP)
    try:
        env = dict(c.desktop.env, HOME=home)
        r = subprocess.run([program, "--quit"], env=env, capture_output=True, text=True, timeout=60)
        check(r.returncode != 0 and f"(process {p.pid}) did not end" in r.stderr,
              f"--quit while the copy could not end: status {r.returncode}, said {r.stderr!r}")
        print(f"--quit: status {r.returncode} for a copy that did not end: {r.stderr.strip()}")
    finally:
        os.kill(p.pid, signal.SIGCONT)
    c.end_all()


def start_at_login_says_when_it_fails(c, program, work, desktop):
    home = c.home("home-autostart")
    folder(os.path.join(home, ".config", "autostart", "pinewick.desktop"), 0o700)
    q = folder(os.path.join(work, "login"))
    spit(os.path.join(q, "p.ini"), "[ItemTree]\nTYPE=Tree\n")
    p = c.start(program, ["--settings", os.path.join(q, "p.ini"), "1224"], home, log="autostart")
    c.wait_running(p, 1, "the copy whose entry path is a folder")
    rects = wait_for("the tree's shape", lambda: [list(map(int, line.split()))
                                                   for line in desktop.probe("shape", "frmTree")])
    left, top, right, bottom = max(rects, key=lambda r: (r[2] - r[0]) * (r[3] - r[1]))

    def choose(menu, caption):
        for line in desktop.probe("menu", menu):
            x, y, w, h, _id, _kind, _checked, text = line.split(maxsplit=7)
            if text == caption:
                desktop.click(int(x) + int(w) // 2, int(y) + int(h) // 2, 1)
                return True
        return False

    before = {line.split()[0] for line in desktop.probe()}
    # Pressed again if a loaded machine lost the press (as run_e2e does).
    for attempt in range(3):
        desktop.click((left + right) // 2, (top + bottom) // 2, 3)
        try:
            wait_for("the tree's menu", lambda: desktop.mapped("mpop"), timeout=10)
            break
        except Failure:
            if attempt == 2:
                raise
            print(f"the tree's menu did not open on press {attempt + 1}; pressing again")
            subprocess.run(["xdotool", "key", "Escape"], env=desktop.env, check=True)
    wait_for("オプション", lambda: choose("mpop", "オプション"))
    wait_for("ログイン時に起動", lambda: any(choose(name, "ログイン時に起動") for name in ("mpop.1",)))

    def message():
        new = [line for line in desktop.probe() if line.split()[0] not in before and " mapped " in line]
        return [line for line in new if "frmMenu" not in line and "mpop" not in line]
    shown = wait_for("the message that start at login could not be set", message)
    said = c.said(p)
    check("cannot start at login" in said, f"nothing said on stderr: {said!r}")
    print(f"start at login with a folder in the entry's place: a message ({shown[0].split()[1]}) and {said.strip()!r}")
    c.end_all()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--probe", required=True, help="x11_probe")
    ap.add_argument("--work", required=True)
    ap.add_argument("--only", help="run only the case of this name (a part of it)")
    a = ap.parse_args()
    a.program, a.work = os.path.abspath(a.program), os.path.abspath(a.work)
    shutil.rmtree(a.work, ignore_errors=True)
    os.makedirs(a.work)
    os.chmod(a.work, 0o755)
    with Display() as display:
        desktop = Desktop(display, a.probe)
        c = Copies(desktop, a.work)
        cases = [(one_copy_per_file_by_any_name, False), (two_portable_copies_each_on_its_own_file, False),
                 (a_start_held_elsewhere_fails_and_says_so, False), (quit_says_when_a_copy_does_not_end, False),
                 (start_at_login_says_when_it_fails, False), (another_users_lock_file_is_no_copy, True),
                 (a_shared_install_keeps_no_user_out, True), (the_users_folder_and_file_are_the_users, True)]
        try:
            for case, needs_users in cases:
                if a.only and a.only not in case.__name__:
                    continue
                if needs_users and os.geteuid() != 0:
                    print(f"not root: {case.__name__} is left out")
                    continue
                if case is start_at_login_says_when_it_fails:
                    case(c, a.program, a.work, desktop)
                else:
                    case(c, a.program, a.work)
        finally:
            c.end_all()


if __name__ == "__main__":
    run(main)
