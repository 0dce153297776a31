"""The X11 program under mutter (GNOME's compositor) and its XWayland, driven only
through mutter's own input.

mutter runs nested (its X11 host backend) inside a private Xvfb, under a private session
bus: its one monitor is the host window. xdotool moves the host's pointer over that
window, which mutter takes as its own pointer (as it takes a mouse) and hands to its
clients, XWayland among them; nothing is injected inside XWayland. Pictures are the host
window's. GNOME offers no layer shell, so the program, with WAYLAND_DISPLAY and DISPLAY
both set as in a GNOME session, chooses X11 by itself. What it shows is read from
XWayland with x11_probe, which only looks.

    mutter_e2e.py CASE --program pinewick --probe x11_probe --wlclient C --work DIR
"""
import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import swaytest  # noqa: E402
import xwayland_e2e  # noqa: E402
from swaytest import Failure, check, wait_for  # noqa: E402

OUTPUT = xwayland_e2e.OUTPUT
BUTTONS = {"left": 1, "middle": 2, "right": 3}


class HostPointer:
    """The host's pointer over mutter's window: what mutter reads as its own pointer.
    Coordinates are the monitor's (the host window's)."""

    def __init__(self, mutter):
        self.mutter = mutter
        self.at = None

    def _xdotool(self, *args):
        r = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.mutter.host_env(), capture_output=True,
                           text=True, timeout=30)
        check(r.returncode == 0, f"xdotool {' '.join(map(str, args))}: {r.stderr}")

    def move(self, x, y):
        ox, oy = self.mutter.window_at
        # --sync: back once the host's pointer is there; mutter reads the host's events in order.
        self._xdotool("mousemove", "--sync", ox + x, oy + y)
        self.at = (x, y)

    def xwayland_pointer(self):
        """Where XWayland has its pointer (it follows mutter's only over its windows)."""
        r = subprocess.run(["xdotool", "getmouselocation", "--shell"], env=self.mutter.x_env(), capture_output=True,
                           text=True, timeout=30)
        found = dict(line.split("=", 1) for line in r.stdout.splitlines() if "=" in line)
        return int(found.get("X", -1)), int(found.get("Y", -1))

    def click(self, x, y, button="left", on_xwayland=True):
        """A press and release at x, y. `on_xwayland`: the press is for a window of
        XWayland's (the program's, or its cover below an open menu), and waits until
        mutter has brought XWayland's pointer there: on a loaded machine mutter may
        still send the pointer to a window of ours that has just gone, and XWayland then
        drops it (a user moves on only once the pointer shows where it is)."""
        self.move(x, y)
        if on_xwayland:
            self._reach_xwayland()
        self._xdotool("click", BUTTONS[button])

    def _reach_xwayland(self):
        x, y = self.at
        end = time.monotonic() + 10
        while self.xwayland_pointer() != (x, y):
            check(time.monotonic() < end, f"XWayland's pointer stays at {self.xwayland_pointer()}, not {x},{y}")
            time.sleep(0.1)
            # Once more from a pixel away: a motion to where the pointer is sends nothing.
            self.move(x + 1, y)
            self.move(x, y)

    def do(self, command):
        """wlinput's "down BUTTON" and "up BUTTON", for xwayland_e2e's cases; a press
        there is the program's (the tree's, to drag it)."""
        verb, button = command.split()
        if verb == "down":
            self._reach_xwayland()
        self._xdotool({"down": "mousedown", "up": "mouseup"}[verb], BUTTONS[button])

    def cursor_box(self):
        """Where mutter draws the pointer into its picture: a box around the hot spot."""
        if self.at is None:
            return None
        x, y = self.at
        return (x - 4, y - 4, x + 28, y + 36)


class Mutter:
    """Xvfb, and in it mutter nested with XWayland on, one monitor of `size`. Shaped for
    the helpers of xwayland_e2e and swaytest (x_env, client_env, screenshot, children,
    work). Every process started here ends with close()."""

    def __init__(self, work, size=OUTPUT):
        self.work = work
        self.children = []
        self.runtime = os.path.join(work, "runtime")
        if os.path.exists(work):
            shutil.rmtree(work)
        os.makedirs(self.runtime)
        os.chmod(self.runtime, 0o700)
        self.size = size
        self.xvfb = self.mutter = None
        try:
            read, write = os.pipe()
            self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", f"{size[0]}x{size[1]}x24",
                                          "-nolisten", "tcp"], pass_fds=[write], stdout=subprocess.DEVNULL,
                                         stderr=open(os.path.join(work, "xvfb.log"), "w"), start_new_session=True)
            os.close(write)
            with os.fdopen(read) as f:
                number = f.readline().strip()
            check(number.isdigit(), "Xvfb did not start")
            self.host = ":" + number
            self.socket = "wayland-mutter"
            self.log_path = os.path.join(work, "mutter.log")
            env = {"PATH": "/usr/bin:/bin", "HOME": work, "XDG_RUNTIME_DIR": self.runtime, "DISPLAY": self.host,
                   "MUTTER_DEBUG_DUMMY_MODE_SPECS": f"{size[0]}x{size[1]}", "GSETTINGS_BACKEND": "keyfile"}
            settings = os.path.join(work, ".config", "glib-2.0", "settings")
            os.makedirs(settings)
            with open(os.path.join(settings, "keyfile"), "w") as f:
                f.write("[org/gnome/desktop/interface]\nenable-animations=false\n")
            self.mutter = subprocess.Popen(["dbus-run-session", "--", "mutter", "--nested", "--wayland",
                                            "--wayland-display", self.socket], env=env,
                                           stdout=open(self.log_path, "w"), stderr=subprocess.STDOUT,
                                           start_new_session=True)
            self.x_display, self.xauthority = wait_for("mutter's XWayland", self._xwayland, 60)
            wait_for("XWayland to answer", lambda: subprocess.run(
                ["xdpyinfo"], env=self.x_env(), capture_output=True, timeout=30).returncode == 0, 30)
            self.window, self.window_at = wait_for("mutter's window on the host", self._host_window, 30)
        except BaseException as e:
            self.close()
            if isinstance(e, Failure):
                raise Failure(f"{e}; mutter's log:\n{self.log()}")
            raise

    def _xwayland(self):
        check(self.mutter.poll() is None, "mutter ended")
        found = re.search(r"Using public X11 display (:\d+)", self.log())
        auth = glob.glob(os.path.join(self.runtime, ".mutter-Xwaylandauth.*"))
        if found and auth and os.path.exists(os.path.join(self.runtime, self.socket)):
            return found.group(1), auth[0]
        return None

    def _host_window(self):
        r = subprocess.run(["xwininfo", "-root", "-children"], env=self.host_env(), capture_output=True, text=True,
                           timeout=30)
        for line in r.stdout.splitlines():
            m = re.match(r'\s*(0x[0-9a-f]+) "mutter": \(.*\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)', line)
            if m and (int(m.group(2)), int(m.group(3))) == self.size:
                return m.group(1), (int(m.group(4)), int(m.group(5)))
        return None

    def log(self):
        try:
            with open(self.log_path, errors="replace") as f:
                return f.read()
        except (AttributeError, FileNotFoundError):
            return ""

    def host_env(self):
        return dict(os.environ, DISPLAY=self.host)

    def x_env(self):
        """A GNOME session's: XWayland's display and mutter's socket both."""
        return dict(os.environ, DISPLAY=self.x_display, XAUTHORITY=self.xauthority, WAYLAND_DISPLAY=self.socket,
                    XDG_RUNTIME_DIR=self.runtime)

    def client_env(self):
        """A native client's: the Wayland socket, no X display."""
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "XAUTHORITY")}
        return dict(env, WAYLAND_DISPLAY=self.socket, XDG_RUNTIME_DIR=self.runtime)

    def screenshot(self, name):
        """mutter's monitor as it shows it (its window on the host), kept in the work
        folder. As PPM: ImageMagick takes seconds to compress a picture of this desktop
        into PNG."""
        path = os.path.join(self.work, name + ".ppm")
        r = subprocess.run(["import", "-display", self.host, "-window", self.window, "-depth", "8", path],
                           capture_output=True, text=True, timeout=60)
        check(r.returncode == 0, f"import: {r.stderr}")
        with open(path, "rb") as f:
            data = f.read()
        # P6, width, height, 255, one white space, then the pixels (ImageMagick writes no comments).
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
        check(header is not None, f"import wrote no 8-bit PPM: {data[:20]!r}")
        width, height = int(header.group(1)), int(header.group(2))
        rgb = data[header.end():]
        check(len(rgb) == width * height * 3, f"{path}: {len(rgb)} bytes for {width}x{height}")
        return swaytest.Image(width, height, rgb)

    def close(self):
        for child in reversed(self.children):
            swaytest._stop(child)
        self.children.clear()
        for p in (self.mutter, self.xvfb):
            if p:
                swaytest._stop(p, timeout=15)


class Desktop(xwayland_e2e.Desktop):
    """mutter with our pointer, the program on its XWayland, and with `below` a native
    window filling the monitor. xwayland_e2e's helpers read the compositor as `sway`."""

    def __init__(self, a, name, below=False, date="1224"):
        self.a = a
        self.work = os.path.join(os.path.abspath(a.work), name)
        self.sway = Mutter(self.work)
        try:
            self.input = HostPointer(self.sway)
            # Nested mutter passes on no pointer motion from its host until the first
            # press there (before it, a press comes where the pointer entered); a press on
            # the empty desktop first, as a user's first click would be.
            self.input.click(8, 8, on_xwayland=False)
            self.below = None
            if below:
                self.below = swaytest.Client(self.sway, a.wlclient, ["--size", f"{OUTPUT[0]}x{OUTPUT[1]}", "--color",
                                                                     f"{xwayland_e2e.BELOW:06x}", "--app-id", "below"],
                                             "wlclient")
                self.below.wait_line("the native window", lambda l: l == f"shown {OUTPUT[0]} {OUTPUT[1]}")
                edges = ((OUTPUT[0] // 2, 0), (OUTPUT[0] - 1, OUTPUT[1] // 2), (OUTPUT[0] // 2, OUTPUT[1] - 1),
                         (0, OUTPUT[1] // 2))
                wait_for("the native window to fill the monitor", lambda: (lambda shot: all(
                    shot.pixel(*p) == xwayland_e2e.BELOW for p in edges))(self.sway.screenshot("below")))
            # The desktop before the program, to see what mutter shows of it later.
            self.bare = self.sway.screenshot("bare")
            env = dict(self.sway.x_env(), HOME=self.work, LC_ALL="ja_JP.UTF-8",
                       XDG_CONFIG_HOME=os.path.join(self.work, "config"))
            told = subprocess.run([a.program, "--help"], env=dict(env, LC_ALL="C.UTF-8"), capture_output=True,
                                  text=True, timeout=30).stdout
            check("this desktop gets: x11" in told, f"under mutter the program would not choose X11:\n{told}")
            # A copy of its own: the settings file goes beside it, in the work folder.
            self.program_path = os.path.join(self.work, "pinewick")
            shutil.copy(a.program, self.program_path)
            self.program = subprocess.Popen([self.program_path, date], env=env,
                                            stdout=open(os.path.join(self.work, "pinewick.log"), "w"),
                                            stderr=subprocess.STDOUT, start_new_session=True)
            self.sway.children.append(self.program)
            wait_for("the tree on XWayland", lambda: self.window("frmTree") and self.window("frmDummy", mapped=False),
                     30)
            # XWayland has it before mutter shows it: a press before would go to the desktop.
            wait_for("mutter to show the tree", lambda: self.showing(self.shape("frmTree")))
        except BaseException:
            self.sway.close()
            raise

    def showing(self, rects, shown=True):
        """Whether mutter shows something of ours over most of `rects` (or, not `shown`,
        over hardly any of them): what it shows there differs from the bare desktop."""
        shot = self.sway.screenshot("look")
        pixels = [(x, y) for l, t, r, b in rects for x in range(max(l, 0), min(r, OUTPUT[0]))
                  for y in range(max(t, 0), min(b, OUTPUT[1]))]
        differ = sum(shot.pixel(x, y) != self.bare.pixel(x, y) for x, y in pixels)
        return differ >= len(pixels) * 9 // 10 if shown else differ <= len(pixels) // 10

    def open_tree_menu(self):
        at, menu = xwayland_e2e.Desktop.open_tree_menu(self)
        wait_for("mutter to show the menu", lambda: self.showing([(menu.x, menu.y, menu.x + menu.width,
                                                                   menu.y + menu.height)]))
        return at, menu

    def stray_pixels(self, name):
        """As xwayland_e2e's, with what the program showed over the second before the
        picture and the way each flake went from look to look: mutter shows a frame some
        time after XWayland has it (long on a loaded machine), and the flakes step
        meanwhile, more than once between two looks there."""
        seen = self.scene()
        paths = {}  # a flake's places, look by look

        def look_at_flakes():
            for f in self.flakes():
                paths.setdefault(f.id, []).append((f.x, f.y, f.x + f.width, f.y + f.height))

        end = time.monotonic() + 1.0
        while time.monotonic() < end:
            look_at_flakes()
        seen.append(self.input.cursor_box() or (0, 0, 0, 0))
        shot = self.sway.screenshot(name)
        look_at_flakes()
        seen += self.scene()
        for places in paths.values():
            for a, b in zip(places, places[1:] + places[-1:]):
                if abs(a[0] - b[0]) + abs(a[1] - b[1]) < 24:  # a step, not a flake starting again
                    seen.append((min(a[0], b[0]) - 2, min(a[1], b[1]) - 2, max(a[2], b[2]) + 2, max(a[3], b[3]) + 2))
                else:
                    seen += [(r[0] - 2, r[1] - 2, r[2] + 2, r[3] + 2) for r in (a, b)]
        check((shot.width, shot.height) == OUTPUT, f"the picture is {shot.width}x{shot.height}")
        seen = sorted(set(seen))
        stray = []
        for y in range(shot.height):
            row = [r for r in seen if r[1] <= y < r[3]]
            for x in range(shot.width):
                if shot.pixel(x, y) != xwayland_e2e.BELOW and not any(r[0] <= x < r[2] for r in row):
                    stray.append((x, y))
        return shot, stray


# --- the cases ------------------------------------------------------------------------
def press_on_the_desktop_closes_the_menu(d):
    # No window below: a press beside the menu lands on mutter's own background, where no
    # client is. Twice, so that the second time proves the press after a close is the
    # tree's own again (it once only closed the menu still open).
    for round in (1, 2):
        try:
            d.open_tree_menu()
        except Failure as e:
            raise Failure(f"round {round}: a right press on the tree: {e}")
        menu = d.window("mpop")
        tree = d.window("frmTree")
        at = d.point([(100, 100, 400, 400)], avoid=[(menu.x, menu.y, menu.x + menu.width, menu.y + menu.height),
                                                    (tree.x, tree.y, tree.x + tree.width, tree.y + tree.height)])
        # Not waited for on XWayland: only the cover of ours could bring its pointer there.
        d.input.click(*at, on_xwayland=False)
        try:
            wait_for("the menu to close", lambda: not d.window("mpop"), 10)
        except Failure:
            raise Failure(f"round {round}: a press on the desktop at {at} left the menu open")
        # Pressed only once mutter no longer shows it, as a user would.
        box = [(menu.x, menu.y, menu.x + menu.width, menu.y + menu.height)]
        wait_for("mutter to take the menu away", lambda: d.showing(box, shown=False))
    # And a press on the tree after it opens the menu at once.
    try:
        d.open_tree_menu()
    except Failure as e:
        raise Failure(f"after the second close, a right press on the tree: {e}")


def only_the_scene_shows(d):
    # At rest, and with the tree's menu open: the native window shows everywhere else.
    # mutter draws its own shadow, a ring of two pixels, around a window of the pop-up
    # menu type (as around any such menu of a program without client-side shadows).
    for name, prepare in (("at-rest", None), ("menu-open", d.open_tree_menu)):
        if prepare:
            prepare()
        menus = [w for w in d.windows() if w.mapped and w.name.startswith("mpop")]
        shot, stray = d.stray_pixels(name)
        stray = [(x, y) for x, y in stray if not any(
            m.x - 3 <= x < m.x + m.width + 3 and m.y - 3 <= y < m.y + m.height + 3 for m in menus)]
        check(not stray, f"{name}: {len(stray)} pixels outside the scene are not the window below, first {stray[:5]}")
        tree = d.shape("frmTree")
        drawn = sum(shot.pixel(x, y) != xwayland_e2e.BELOW for l, t, r, b in tree for x in range(l, r) for y in range(t, b))
        area = sum((r - l) * (b - t) for l, t, r, b in tree)
        check(drawn > area * 9 // 10, f"{name}: only {drawn} of the tree's {area} pixels show it")


def press_beside_the_tree_reaches_the_window_below(d):
    # mutter counts a pointer on a shape rectangle's right or bottom edge (an integer
    # position, as every position here is) inside it: the point keeps a pixel away.
    tree = d.window("frmTree")
    grown = [(l - 1, t - 1, r + 1, b + 1) for l, t, r, b in d.shape("frmTree")]
    at = d.point([(tree.x, tree.y, tree.x + tree.width, tree.y + tree.height)], avoid=grown, margin=4)
    d.below.reader.poll()
    d.below.reader.lines.clear()
    d.input.click(*at, on_xwayland=False)
    d.below.wait_line(f"the press at {at} beside the tree", lambda l: l == f"press 272 {at[0]} {at[1]}", 10)


# name: the case, a native window below, the day (no snow before 10 December: a flake
# falling onto the point of a press would take it, as it would a user's).
CASES = {
    "menu_closes": (press_on_the_desktop_closes_the_menu, False, "1205"),
    "shows": (only_the_scene_shows, True, "1224"),
    "click_through": (press_beside_the_tree_reaches_the_window_below, True, "1205"),
    "drag": (xwayland_e2e.dragging_moves_the_tree, True, "1224"),
}


def missing_tools():
    return [t for t in ("mutter", "Xvfb", "Xwayland", "dbus-run-session", "xdotool", "xwininfo", "xdpyinfo", "import",
                        "convert", "identify") if shutil.which(t) is None]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("case", choices=sorted(CASES))
    ap.add_argument("--program", required=True)
    ap.add_argument("--probe", required=True, help="x11_probe")
    ap.add_argument("--wlclient", required=True)
    ap.add_argument("--work", required=True)
    a = ap.parse_args()
    missing = missing_tools()
    if missing:
        print("skipped: not installed:", " ".join(missing), "(make deps)")
        return swaytest.MISSING
    started = time.monotonic()
    case, below, date = CASES[a.case]
    d = Desktop(a, a.case, below, date)
    try:
        case(d)
    except Failure as e:
        print(f"FAILED ({a.case}): {e}\nlogs and pictures in {d.work}", file=sys.stderr)
        return 1
    finally:
        d.close()
    print(f"{a.case}: passed in {time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
