"""kwin_wayland nested in a private Xvfb, for end-to-end tests driven through the compositor.

kwin runs on its X11 windowed backend: its one output is a window of an Xvfb of our own,
and what the X server's input reaches in that window (xdotool, through XTEST) comes in
as kwin's own pointer and keyboard, as a user's devices do; nothing is injected into a
Wayland client. Pictures are the Xvfb's root window (kwin draws its output into its
window; the pointer is the host's cursor, never in the picture).

The installed binary carries a file capability that a sandbox may refuse to execute, so
a copy of it runs. kwin gets a private runtime folder, home and configuration, and a
session bus of its own, never the desktop's: on it, kwin's scripting lists its windows.
Every process started here ends with the KWin object (and with the test, should it be
killed).

KWin offers the same methods as swaytest.Sway that the native cases use: client_env,
client, input, screenshot, views, close.
"""
import ctypes
import json
import os
import shutil
import signal
import subprocess
import time

import swaytest
from swaytest import Failure, check, wait_for

KWIN = "/usr/bin/kwin_wayland"


def _ends_with_us():
    """In the child: SIGTERM when the test ends, however it ends."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


# A list of kwin's windows, printed into its log between two marks.
LIST_WINDOWS = """
var all = workspace.clientList();
print("pw-views %(n)d begin");
for (var i = 0; i < all.length; ++i) {
    var c = all[i];
    print("pw-view " + JSON.stringify({app_id: c.desktopFileName, title: c.caption, fullscreen: c.fullScreen,
                                       x: c.frameGeometry.x, y: c.frameGeometry.y,
                                       width: c.frameGeometry.width, height: c.frameGeometry.height}));
}
print("pw-views %(n)d end");
"""


class Input:
    """The Xvfb's pointer and keyboard (xdotool), which kwin's window takes as its input.
    Each command returns once the X server has taken it; kwin reads it in order after."""

    def __init__(self, kwin):
        self.kwin = kwin
        self.at = None

    def _xdotool(self, *args):
        r = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.kwin.x_env(), capture_output=True,
                           text=True, timeout=60)
        check(r.returncode == 0, f"xdotool {' '.join(str(a) for a in args)}: {r.stderr}")

    def cursor_box(self):
        return None  # the host's cursor: not drawn into kwin's output

    def move(self, x, y):
        self._xdotool("mousemove", x, y)
        self.at = (x, y)

    def click(self, x, y, button="left"):
        self._xdotool("mousemove", x, y, "click", {"left": 1, "middle": 2, "right": 3}[button])
        self.at = (x, y)

    def drag(self, start, to, steps=10, pause_ms=30):
        args = ["mousemove", start[0], start[1], "mousedown", 1]
        for k in range(1, steps + 1):
            args += ["sleep", pause_ms / 1000, "mousemove", round(start[0] + (to[0] - start[0]) * k / steps),
                     round(start[1] + (to[1] - start[1]) * k / steps)]
        self._xdotool(*args, "sleep", pause_ms / 1000, "mouseup", 1)
        self.at = to

    def key(self, *names):
        self._xdotool("key", *names)


class KWin:
    """kwin_wayland with one output of `outputs[0]` device pixels at `scale`, without XWayland."""

    def __init__(self, work, outputs=((1280, 720),), scale=1):
        check(len(outputs) == 1, "one output only")
        self.work = work
        self.children = []
        self.size = outputs[0]
        self.xvfb = None
        self.kwin = None
        self.bus = None
        self.listed = 0
        if os.path.exists(work):
            shutil.rmtree(work)
        self.runtime = os.path.join(work, "runtime")
        os.makedirs(self.runtime)
        os.chmod(self.runtime, 0o700)
        home = os.path.join(work, "home")
        os.makedirs(home)
        self.binary = os.path.join(work, "kwin_wayland")
        shutil.copy(KWIN, self.binary)
        os.chmod(self.binary, 0o755)
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                                      f"{self.size[0]}x{self.size[1]}x24", "-nolisten", "tcp", "-noreset"],
                                     pass_fds=(write_fd,), stdout=subprocess.DEVNULL,
                                     stderr=open(os.path.join(work, "xvfb.log"), "w"), start_new_session=True,
                                     preexec_fn=_ends_with_us)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if not number:
            self.close()
            raise Failure("Xvfb did not start")
        self.x_display = ":" + number
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                     f"--address=unix:path={self.runtime}/bus"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True,
                                    preexec_fn=_ends_with_us)
        try:
            self.bus_address = swaytest.LineReader(self.bus.stdout, os.path.join(work, "bus.log")).next_line(20)
        except Failure:
            self.close()
            raise Failure("the session bus did not start")
        self.socket = os.path.join(self.runtime, "wayland-kwin")
        env = {k: v for k, v in os.environ.items()
               if k not in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_SESSION_TYPE")}
        env.update(DISPLAY=self.x_display, XDG_RUNTIME_DIR=self.runtime, HOME=home,
                   DBUS_SESSION_BUS_ADDRESS=self.bus_address, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_DATA_HOME=os.path.join(home, "data"),
                   # QPainter: no GL for an output that is an X window of a framebuffer.
                   KWIN_COMPOSE="Q")
        self.log_path = os.path.join(work, "kwin.log")
        self.kwin = subprocess.Popen(
            # Its window's size is given in logical pixels.
            [self.binary, "--x11-display", self.x_display, "--width", str(self.size[0] // scale), "--height",
             str(self.size[1] // scale), "--scale", str(scale), "--socket", "wayland-kwin", "--no-lockscreen",
             "--no-global-shortcuts", "--no-kactivities"],
            env=env, stdout=open(self.log_path, "w"), stderr=subprocess.STDOUT, start_new_session=True,
            preexec_fn=_ends_with_us)
        try:
            wait_for("kwin's socket", self._ready, timeout=60)
        except Failure:
            self.close()
            raise Failure("kwin did not come up; its log:\n" + self.log())

    def _ready(self):
        check(self.kwin.poll() is None, "kwin ended:\n" + self.log())
        if not os.path.exists(self.socket):
            return False
        # Its output is up once its window is on the Xvfb.
        r = subprocess.run(["xwininfo", "-root", "-children"], env=self.x_env(), capture_output=True, text=True,
                           timeout=30)
        return "KDE Wayland Compositor" in r.stdout

    def log(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def client_env(self):
        """What a Wayland client of ours needs: the socket by path, and no X display."""
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["WAYLAND_DISPLAY"] = self.socket
        env["XDG_RUNTIME_DIR"] = self.runtime
        return env

    def x_env(self):
        env = {k: v for k, v in os.environ.items() if k != "WAYLAND_DISPLAY"}
        env["DISPLAY"] = self.x_display
        return env

    def input(self, exe=None):
        return Input(self)

    def client(self, exe, *args, name="wlclient"):
        return swaytest.Client(self, exe, args, name)

    def screenshot(self, name, output=None):
        """kwin's output as its window on the Xvfb shows it: the PNG kept in the work folder."""
        path = os.path.join(self.work, name + ".png")
        r = subprocess.run(["import", "-window", "root", path], env=self.x_env(), capture_output=True, text=True,
                           timeout=60)
        check(r.returncode == 0, f"import: {r.stderr}")
        return swaytest.read_png(path)

    def _dbus(self, path, method, *args):
        r = subprocess.run(["dbus-send", "--session", "--print-reply=literal", "--dest=org.kde.KWin", path, method]
                           + list(args), env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.bus_address),
                           capture_output=True, text=True, timeout=30)
        check(r.returncode == 0, f"dbus-send {method}: {r.stderr}")
        return r.stdout.strip()

    def views(self):
        """kwin's windows (its layer surfaces too, with no app_id), as dicts like sway's views:
        a script run by kwin's scripting prints them into its log."""
        self.listed += 1
        n = self.listed
        script = os.path.join(self.work, "list-windows.js")
        with open(script, "w") as f:
            f.write(LIST_WINDOWS % {"n": n})
        name = f"pw-views-{n}"
        number = self._dbus("/Scripting", "org.kde.kwin.Scripting.loadScript", "string:" + script, "string:" + name)
        self._dbus("/" + number.split()[-1], "org.kde.kwin.Script.run")

        def listed():
            text = self.log()
            begin, end = f"js: pw-views {n} begin\n", f"js: pw-views {n} end\n"
            if end not in text:
                return None
            body = text.split(begin, 1)[1].split(end, 1)[0]
            return [json.loads(line[len("js: pw-view "):]) for line in body.splitlines()
                    if line.startswith("js: pw-view ")] or [{}]
        try:
            found = wait_for("kwin's list of windows", listed, 20)
        finally:
            self._dbus("/Scripting", "org.kde.kwin.Scripting.unloadScript", "string:" + name)
        return [v for v in found if v]

    def close(self):
        with open(os.path.join(self.work, "close.log"), "w") as log:
            for child in self.children[::-1] + [p for p in (self.kwin, self.bus, self.xvfb) if p]:
                started = time.monotonic()
                swaytest._stop(child, timeout=15 if child in (self.kwin, self.bus, self.xvfb) else 10)
                log.write(f"{child.args[0] if isinstance(child.args, list) else child.args}: "
                          f"{time.monotonic() - started:.2f} s, status {child.returncode}\n")
        self.children.clear()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def missing_tools():
    """The programs these tests need that are not installed."""
    return [t for t in ("Xvfb", "xdotool", "xwininfo", "import", "convert", "identify", "dbus-daemon", "dbus-send")
            if shutil.which(t) is None] + ([] if os.path.exists(KWIN) else ["kwin_wayland"])
