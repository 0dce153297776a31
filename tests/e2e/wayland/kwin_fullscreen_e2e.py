"""Pinewick on its native Wayland backend under kwin_wayland: another program's full-screen
window (KDE's window management) makes the scene step aside, and it comes back.

kwin runs on its virtual backend from a copy of its binary (the installed one carries a
file capability that this machine refuses), on a private session bus, with a private
runtime, config and data folder. It lets a program have its window-management protocol
only when a desktop file names that program's path in Exec= and lists the protocol in
X-KDE-Wayland-Interfaces=: the package's desktop entry (its template, with the path
that installing puts in) is written for the program's copy here. The full-screen window is wlclient's;
minimizing it and moving it to another output are what the user's window menu does,
done by a KWin script through kwin's own D-Bus interface. Where the program's surfaces
are is what it traces (PINEWICK_WAYLAND_TRACE); its "fullscreen" line comes after the
program has answered a change of full-screen windows.

    kwin_fullscreen_e2e.py CASE --program pinewick --wlclient C --desktop-entry pinewick.desktop.in --work DIR
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import swaytest  # noqa: E402
from swaytest import Failure, check, wait_for  # noqa: E402

OUTPUT = (1280, 720)


class Kwin:
    """kwin_wayland --virtual with `outputs` outputs of OUTPUT side by side; what
    swaytest.Client needs of a compositor (work, children, client_env)."""

    def __init__(self, work, outputs=1, entries=(), desktops=1):
        self.work = work
        self.children = []
        if os.path.exists(work):
            shutil.rmtree(work)
        self.runtime = os.path.join(work, "runtime")
        self.home = os.path.join(work, "home")
        os.makedirs(self.runtime, mode=0o700)
        applications = os.path.join(self.home, "data", "applications")
        os.makedirs(applications)
        for i, entry in enumerate(entries):
            with open(os.path.join(applications, f"entry{i}.desktop"), "w", encoding="utf-8") as f:
                f.write(entry)
        os.makedirs(os.path.join(self.home, "config"))
        with open(os.path.join(self.home, "config", "kwinrc"), "w") as f:
            f.write(f"[Desktops]\nNumber={desktops}\nRows=1\n")
        binary = os.path.join(work, "kwin_wayland")
        shutil.copy(shutil.which("kwin_wayland"), binary)  # without the file capability
        self.bus_file = os.path.join(work, "bus")
        self.socket = "pinewick-kwin"
        env = {"PATH": "/usr/bin:/bin", "HOME": self.home, "XDG_RUNTIME_DIR": self.runtime,
               "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
               "XDG_DATA_HOME": os.path.join(self.home, "data"),
               "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
               "QT_LOGGING_RULES": "kwin_core.debug=true"}
        self.log_path = os.path.join(work, "kwin.log")
        command = ["dbus-run-session", "--", "sh", "-c", 'echo "$DBUS_SESSION_BUS_ADDRESS" > "$0"; exec "$@"',
                   self.bus_file, binary, "--virtual", "--no-lockscreen", "--no-global-shortcuts",
                   "--no-kactivities", "--socket", self.socket, "--width", str(OUTPUT[0]),
                   "--height", str(OUTPUT[1]), "--output-count", str(outputs)]
        self.kwin = subprocess.Popen(command, env=env, stdout=open(self.log_path, "w"), stderr=subprocess.STDOUT,
                                     start_new_session=True)
        self.scripts = 0
        try:
            wait_for("kwin's socket", lambda: self._alive() and os.path.exists(os.path.join(self.runtime, self.socket)), 60)
            self.bus = wait_for("kwin's session bus", lambda: self._alive() and self._read(self.bus_file), 30)
            wait_for("kwin's scripting", lambda: self._alive() and self.dbus("/Scripting", "org.freedesktop.DBus.Peer.Ping",
                                                                            check_result=False), 60)
        except BaseException:
            self.close()
            raise

    def _alive(self):
        check(self.kwin.poll() is None, "kwin ended:\n" + self.log())
        return True

    @staticmethod
    def _read(path):
        try:
            with open(path) as f:
                return f.read().strip() or None
        except FileNotFoundError:
            return None

    def log(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def client_env(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        env["WAYLAND_DISPLAY"] = self.socket
        env["XDG_RUNTIME_DIR"] = self.runtime
        return env

    def dbus(self, path, method, *args, check_result=True):
        r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", path, method, *args],
                           env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.bus), capture_output=True, text=True,
                           timeout=30)
        if check_result:
            check(r.returncode == 0, f"dbus-send {path} {method}: {r.stdout}{r.stderr}")
        return r.returncode == 0 and r.stdout

    def script(self, body):
        """Runs a KWin script and waits for its end; what it printed (its print() lines)."""
        self.scripts += 1
        name = f"pinewick-test-{self.scripts}"
        marker = f"{name} done"
        path = os.path.join(self.work, name + ".js")
        with open(path, "w") as f:
            f.write(body + f'\nprint("{marker}");\n')
        self.dbus("/Scripting", "org.kde.kwin.Scripting.loadScript", f"string:{path}", f"string:{name}")
        self.dbus("/Scripting", "org.kde.kwin.Scripting.start")
        log = wait_for(f"the KWin script {name}", lambda: (lambda t: t if f"js: {marker}" in t else None)(self.log()), 30)
        self.dbus("/Scripting", "org.kde.kwin.Scripting.unloadScript", f"string:{name}")
        before = log.split(f"js: {marker}")[0]
        return [line[4:] for line in before.splitlines() if line.startswith("js: ") and "pinewick-test-" not in line]

    def client(self, exe, *args, name="wlclient"):
        return swaytest.Client(self, exe, args, name)

    def close(self):
        for child in reversed(self.children):
            swaytest._stop(child)
        self.children.clear()
        swaytest._stop(self.kwin, timeout=15)


class Program:
    """The program's copy on kwin, and what it traced."""

    def __init__(self, kwin, program_path):
        self.places, self.fullscreen, self.traced = {}, None, []
        env = dict(kwin.client_env(), HOME=kwin.work, LC_ALL="ja_JP.UTF-8",
                   XDG_CONFIG_HOME=os.path.join(kwin.work, "config"), PINEWICK_WAYLAND_TRACE="1")
        self.process = subprocess.Popen([program_path, "1201"], env=env, stdout=subprocess.PIPE,
                                        stderr=open(os.path.join(kwin.work, "pinewick.err"), "w"),
                                        start_new_session=True)
        kwin.children.append(self.process)
        self.trace = swaytest.LineReader(self.process.stdout, os.path.join(kwin.work, "pinewick.log"))

    def read(self):
        check(self.process.poll() is None, f"the program ended with {self.process.returncode}")
        for line in self.trace.poll():
            f = line.split(" ")
            self.traced.append(f[0] + " " + f[1] if len(f) > 1 else f[0])
            if f[0] == "place":
                self.places[f[1]] = tuple(int(v) for v in f[2:6])
            elif f[0] == "hidden":
                self.places.pop(f[1], None)
            elif f[0] == "fullscreen":
                self.fullscreen = [tuple(int(v) for v in r.split(",")) for r in f[2:]]
        self.trace.lines.clear()

    def tree(self):
        self.read()
        return self.places.get("frmTree")

    def full_screen_areas(self, want):
        """Waits until the program has answered full-screen windows filling `want`."""
        def told():
            self.read()
            return self.fullscreen is not None and sorted(self.fullscreen) == sorted(want)
        wait_for(f"the program to be told of full-screen areas {want} (last told {self.fullscreen})", told, 20)


def desktop(a, name, outputs=1, desktops=1):
    work = os.path.join(os.path.abspath(a.work), name)
    program_path = os.path.join(work, "bin", "pinewick")
    with open(a.desktop_entry, encoding="utf-8") as f:
        entry = f.read()
    check("@PW_PROGRAM@" in entry, f"{a.desktop_entry} names no @PW_PROGRAM@")
    kwin = Kwin(work, outputs=outputs, entries=[entry.replace("@PW_PROGRAM@", program_path)], desktops=desktops)
    try:
        os.makedirs(os.path.dirname(program_path))
        shutil.copy(a.program, program_path)
        os.chmod(program_path, 0o755)
    except BaseException:
        kwin.close()
        raise
    return kwin, program_path


def find_window(app_id):
    return f"""
var found = null;
var all = workspace.clientList();
for (var i = 0; i < all.length; ++i) if (all[i].resourceClass == "{app_id}") found = all[i];
"""


def full_screen_window_hides_the_scene(a):
    kwin, program_path = desktop(a, "fullscreen")
    try:
        p = Program(kwin, program_path)
        wait_for("the tree", p.tree, 30)
        over = kwin.client(a.wlclient, "--fullscreen", "--color", "102030", "--app-id", "over", name="over")
        over.wait_line("the full-screen window", lambda l: l.startswith("shown "))
        wait_for("the tree to step aside", lambda: not p.tree(), 20)
        p.full_screen_areas([(0, 0) + OUTPUT])
        # Minimized, it hides nothing; shown again, it does.
        kwin.script(find_window("over") + "found.minimized = true;")
        wait_for("the tree to come back beside the minimized window", p.tree, 20)
        p.full_screen_areas([])
        kwin.script(find_window("over") + "found.minimized = false; workspace.activeClient = found;")
        wait_for("the tree to step aside again", lambda: not p.tree(), 20)
        p.full_screen_areas([(0, 0) + OUTPUT])
        # Out of full-screen state (the window stays, as large as it likes), it hides nothing.
        kwin.script(find_window("over") + "found.fullScreen = false;")
        wait_for("the tree to come back over the window out of full-screen state", p.tree, 20)
        kwin.script(find_window("over") + "found.fullScreen = true;")
        wait_for("the tree to step aside once more", lambda: not p.tree(), 20)
        over.stop()
        wait_for("the tree to come back when the window ends", p.tree, 20)
        p.full_screen_areas([])
    finally:
        kwin.close()


def started_over_a_full_screen_window(a):
    # A full-screen window there before the program starts: the scene starts aside.
    kwin, program_path = desktop(a, "start_over")
    try:
        over = kwin.client(a.wlclient, "--fullscreen", "--color", "102030", "--app-id", "over", name="over")
        over.wait_line("the full-screen window", lambda l: l.startswith("shown "))
        p = Program(kwin, program_path)
        p.full_screen_areas([(0, 0) + OUTPUT])
        check(not p.tree() and "place frmTree" not in p.traced,
              f"the tree was shown over the full-screen window: {p.traced}")
        over.stop()
        wait_for("the tree to come back when the window ends", p.tree, 20)
    finally:
        kwin.close()


def full_screen_on_another_output(a):
    # Only a full-screen window on the scene's own output makes it step aside.
    kwin, program_path = desktop(a, "other_output", outputs=2)
    try:
        p = Program(kwin, program_path)
        tree = wait_for("the tree", p.tree, 30)
        areas = kwin.script("for (var i = 0; i < workspace.numScreens; ++i) {"
                            " var r = workspace.clientArea(KWin.ScreenArea, i, 1);"
                            " print('screen ' + i + ' ' + r.x + ' ' + r.y + ' ' + r.width + ' ' + r.height); }")
        screens = {}
        for line in areas:
            _, i, x, y, w, h = line.split()
            screens[int(i)] = (int(x), int(y), int(w), int(h))
        check(len(screens) == 2, f"kwin has two outputs: {areas}")
        mine = [i for i, (x, y, w, h) in screens.items() if x <= tree[0] < x + w and y <= tree[1] < y + h]
        check(len(mine) == 1, f"the tree {tree} is on one of the outputs {screens}")
        theirs = 1 - mine[0]
        over = kwin.client(a.wlclient, "--fullscreen", "--color", "102030", "--app-id", "over", name="over")
        over.wait_line("the full-screen window", lambda l: l.startswith("shown "))
        # kwin opens it on the output in use, the tree's: moved away, it gives the tree back.
        kwin.script(find_window("over") + f"workspace.sendClientToScreen(found, {theirs});")
        p.full_screen_areas([screens[theirs]])
        wait_for("the tree to come back once the window is on the other output", p.tree, 20)
        check(p.tree() == tree, f"the tree left its place for a full-screen window on the other output: {p.tree()}")
        kwin.script(find_window("over") + f"workspace.sendClientToScreen(found, {mine[0]});")
        wait_for("the tree to step aside for the window moved onto its output", lambda: not p.tree(), 20)
        p.full_screen_areas([screens[mine[0]]])
        over.stop()
        wait_for("the tree to come back", p.tree, 20)
    finally:
        kwin.close()


def full_screen_on_another_desktop(a):
    # A full-screen window on a virtual desktop not shown hides nothing; switching to its
    # desktop (the scene is on every desktop) makes the scene step aside.
    kwin, program_path = desktop(a, "other_desktop", desktops=2)
    try:
        p = Program(kwin, program_path)
        tree = wait_for("the tree", p.tree, 30)
        over = kwin.client(a.wlclient, "--fullscreen", "--color", "102030", "--app-id", "over", name="over")
        over.wait_line("the full-screen window", lambda l: l.startswith("shown "))
        wait_for("the tree to step aside", lambda: not p.tree(), 20)
        kwin.script(find_window("over") + "found.desktop = 2;")
        wait_for("the tree to come back once the window is on the other desktop", p.tree, 20)
        p.full_screen_areas([])
        check(p.tree() == tree, f"the tree moved: {p.tree()}")
        kwin.script("workspace.currentDesktop = 2;")
        wait_for("the tree to step aside on the window's desktop", lambda: not p.tree(), 20)
        p.full_screen_areas([(0, 0) + OUTPUT])
        kwin.script("workspace.currentDesktop = 1;")
        wait_for("the tree to come back on the first desktop", p.tree, 20)
        p.full_screen_areas([])
    finally:
        kwin.close()


CASES = {
    "other_desktop": full_screen_on_another_desktop,
    "fullscreen": full_screen_window_hides_the_scene,
    "start_over": started_over_a_full_screen_window,
    "other_output": full_screen_on_another_output,
}


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("case", choices=sorted(CASES))
    ap.add_argument("--program", required=True)
    ap.add_argument("--wlclient", required=True)
    ap.add_argument("--desktop-entry", required=True, help="the package's desktop entry template")
    ap.add_argument("--work", required=True)
    a = ap.parse_args()
    missing = [t for t in ("kwin_wayland", "dbus-run-session", "dbus-send") if shutil.which(t) is None]
    if missing:
        print("skipped: not installed:", " ".join(missing), "(make deps)")
        return swaytest.MISSING
    started = time.monotonic()
    try:
        CASES[a.case](a)
    except Failure as e:
        print(f"FAILED ({a.case}): {e}\nlogs in {os.path.join(os.path.abspath(a.work), a.case)}", file=sys.stderr)
        return 1
    print(f"passed ({a.case}) in {time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
