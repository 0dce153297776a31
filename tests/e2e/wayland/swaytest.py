"""sway on its headless backend, for end-to-end tests driven through the compositor.

sway runs as an unprivileged user (it refuses root) with a private XDG_RUNTIME_DIR, a
generated config (no bar, no borders, headless outputs, XWayland on); the test itself
stays root and reaches sway's Wayland socket, its IPC socket and its XWayland by path.
Input goes through wlinput (a virtual pointer and keyboard of the compositor's own
seat), native windows are wlclient, pictures come from grim. Every process started here
ends with the Sway object, each waited for with a timeout.
"""
import glob
import json
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time

NOBODY = 65534


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, condition, timeout=20.0, interval=0.05):
    """Polls condition() until it returns something true; fails with `what`."""
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(interval)


def _stop(process, timeout=10):
    """Ends a child (and its process group): SIGTERM, then SIGKILL after `timeout`."""
    if process.poll() is not None:
        return
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait(timeout=timeout)


class LineReader:
    """Lines of a child's stdout, read with a timeout (never blocking a test forever)."""

    def __init__(self, stream, log_path):
        self.stream = stream
        self.buffer = b""
        self.lines = []
        self.log = open(log_path, "w")

    def _fill(self, timeout):
        ready, _, _ = select.select([self.stream], [], [], max(timeout, 0))
        if not ready:
            return False
        chunk = os.read(self.stream.fileno(), 65536)
        if not chunk:
            raise Failure("the child closed its output")
        self.buffer += chunk
        while b"\n" in self.buffer:
            line, self.buffer = self.buffer.split(b"\n", 1)
            text = line.decode("utf-8", "replace")
            self.log.write(text + "\n")
            self.log.flush()
            self.lines.append(text)
        return True

    def poll(self):
        """Takes in what has been written so far, without waiting."""
        while self._fill(0):
            pass
        return self.lines

    def next_line(self, timeout):
        end = time.monotonic() + timeout
        while not self.lines:
            if not self._fill(end - time.monotonic()) and time.monotonic() >= end:
                raise Failure("no answer in time")
        return self.lines.pop(0)


class Input:
    """wlinput in its stdin mode: one virtual pointer and keyboard for the whole test
    (the seat has a pointer only while one exists); every command waits for its answer,
    which comes after the compositor's round trip."""

    def __init__(self, sway, exe):
        self.process = subprocess.Popen([exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=open(os.path.join(sway.work, "wlinput.err"), "w"),
                                        env=sway.client_env(), start_new_session=True)
        self.reader = LineReader(self.process.stdout, os.path.join(sway.work, "wlinput.log"))
        sway.children.append(self.process)
        self.at = None  # where the pointer is, once we moved it

    def cursor_box(self):
        """Where the compositor may draw the pointer (headless outputs draw it into the
        picture grim takes): a box around the hot spot, or nothing before any move."""
        if self.at is None:
            return None
        x, y = self.at
        return (x - 4, y - 4, x + 28, y + 36)

    def do(self, command, timeout=30.0):
        """Runs a command; the lines it printed before its "ok"."""
        self.process.stdin.write((command + "\n").encode())
        self.process.stdin.flush()
        out = []
        while True:
            line = self.reader.next_line(timeout)
            if line == "ok":
                return out
            if line.startswith("error"):
                raise Failure(f"wlinput {command!r}: {line}")
            out.append(line)

    def move(self, x, y):
        self.do(f"move {x} {y}")
        self.at = (x, y)

    def click(self, x, y, button="left"):
        self.move(x, y)
        self.do(f"click {button}")

    def drag(self, start, to, steps=10, pause_ms=30):
        self.do(f"drag {start[0]} {start[1]} {to[0]} {to[1]} {steps} {pause_ms}")
        self.at = to

    def key(self, *names):
        self.do("key " + " ".join(names))


class Client:
    """A wlclient window; what it logged, line by line."""

    def __init__(self, sway, exe, args, name):
        self.process = subprocess.Popen([exe] + list(args), stdout=subprocess.PIPE,
                                        stderr=open(os.path.join(sway.work, name + ".err"), "w"),
                                        env=sway.client_env(), start_new_session=True)
        self.reader = LineReader(self.process.stdout, os.path.join(sway.work, name + ".log"))
        sway.children.append(self.process)

    def wait_line(self, what, predicate, timeout=20.0):
        """The first logged line (taken from the log) that predicate accepts."""
        end = time.monotonic() + timeout
        while True:
            for i, line in enumerate(self.reader.lines):
                if predicate(line):
                    del self.reader.lines[: i + 1]
                    return line
            if time.monotonic() > end:
                raise Failure(f"wlclient: timed out waiting for {what}; it logged {self.reader.lines}")
            try:
                self.reader._fill(min(0.2, max(end - time.monotonic(), 0)))
            except Failure:
                raise Failure(f"wlclient ended while waiting for {what}")

    def presses(self):
        return [line for line in self.reader.poll() if line.startswith("press ")]

    def stop(self):
        _stop(self.process)


class Image:
    """Pixels as 0xRRGGBB, row by row."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return (self.rgb[i] << 16) | (self.rgb[i + 1] << 8) | self.rgb[i + 2]


def read_png(path):
    """A PNG file's pixels, through ImageMagick's convert (as the other e2e tests read
    pictures)."""
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True, timeout=30)
    check(size.returncode == 0, f"identify {path}: {size.stderr}")
    width, height = (int(v) for v in size.stdout.split())
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, timeout=60)
    check(raw.returncode == 0 and len(raw.stdout) == width * height * 3, f"convert {path}: {raw.stderr!r}")
    return Image(width, height, raw.stdout)


class Sway:
    """sway with XWayland: `outputs` as (width, height) at `scale`; more outputs come with
    add_output.

    sway 1.7's headless outputs cannot be taken away again (wlroots 0.15 refuses to
    disable them). With `unpluggable`, sway runs nested in a second, headless sway (its
    wayland backend): each output is a window of that host, and closing the window
    unplugs the output as pulling a monitor's cable does (remove_output)."""

    def __init__(self, work, outputs=((1280, 720),), scale=1, background="#3366aa", debug=False, extra_config="",
                 unpluggable=False, xwayland=True):
        self.work = work
        self.children = []
        self.background = background
        self.host = None
        self.runtime = os.path.join(work, "runtime")
        if os.path.exists(work):
            shutil.rmtree(work)
        os.makedirs(self.runtime)
        os.chmod(work, 0o755)
        root = os.geteuid() == 0
        if root:
            os.chown(self.runtime, NOBODY, NOBODY)
        os.chmod(self.runtime, 0o700)
        if unpluggable:
            # The host shows our outputs as floating windows at their own sizes (they need
            # not fit: a window the host does not show still draws).
            self.host = Sway(os.path.join(work, "host"), outputs=((1280, 720),), xwayland=False,
                             extra_config="for_window [app_id=\"wlroots\"] floating enable")
        self.prefix = "WL-" if unpluggable else "HEADLESS-"
        config = os.path.join(work, "sway.conf")
        lines = [
            "default_border none",
            "default_floating_border none",
            "focus_follows_mouse no",
        ]
        if xwayland:
            lines += [
                "xwayland enable",
                # Root (the test, the program) may use this XWayland too; then say where it is.
                "exec sh -c 'xhost +si:localuser:root && echo $DISPLAY > $XDG_RUNTIME_DIR/x-display'",
            ]
        else:
            lines.append("xwayland disable")
        for i, (w, h) in enumerate(outputs):
            lines.append(f"output {self.prefix}{i + 1} resolution {w}x{h} position {sum(o[0] for o in outputs[:i])} 0 "
                         f"scale {scale} bg {background} solid_color")
        lines.append(extra_config)
        with open(config, "w") as f:
            f.write("\n".join(lines) + "\n")
        os.chmod(config, 0o644)
        # sway refuses root: as root, it runs as nobody.
        self.as_nobody = (["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", "--pdeathsig",
                           "TERM"] if root else []) + ["env", "-i", "PATH=/usr/bin:/bin",
                                                       f"XDG_RUNTIME_DIR={self.runtime}", f"HOME={self.runtime}"]
        # SWAYTEST_DEBUG=1: sway's debug log and every Wayland message of every client
        # (XWayland's too) in sway.log, to see what the compositor sent whom.
        debug = debug or bool(os.environ.get("SWAYTEST_DEBUG"))
        if self.host:
            backend = ["WLR_BACKENDS=wayland", f"WAYLAND_DISPLAY={self.host.socket}", f"WLR_WL_OUTPUTS={len(outputs)}"]
        else:
            backend = ["WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", f"WLR_HEADLESS_OUTPUTS={len(outputs)}"]
        command = self.as_nobody + (["WAYLAND_DEBUG=server"] if debug else []) + backend + [
            "WLR_RENDERER=pixman", "sway", "-c", config]
        if debug:
            command.append("-d")
        self.log_path = os.path.join(work, "sway.log")
        self.sway = subprocess.Popen(command, stdout=open(self.log_path, "w"), stderr=subprocess.STDOUT,
                                     start_new_session=True)
        try:
            self.socket = wait_for("sway's sockets", self._sockets, timeout=30)
            self.x_display = wait_for("XWayland", self._x_display, timeout=30) if xwayland else None
            wait_for("the outputs", lambda: len(self.outputs()) == len(outputs), timeout=10)
        except Failure:
            self.close()
            raise Failure("sway or XWayland did not come up; its log:\n" + self.log())

    def _x_display(self):
        check(self.sway.poll() is None, "sway ended:\n" + self.log())
        try:
            with open(os.path.join(self.runtime, "x-display")) as f:
                return f.read().strip() or None
        except FileNotFoundError:
            return None

    def _sockets(self):
        check(self.sway.poll() is None, "sway ended:\n" + self.log())
        waylands = [p for p in glob.glob(os.path.join(self.runtime, "wayland-*")) if "." not in os.path.basename(p)]
        ipc = glob.glob(os.path.join(self.runtime, "sway-ipc.*.sock"))
        if waylands and ipc:
            self.ipc = ipc[0]
            return waylands[0]
        return None

    def log(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def client_env(self):
        """What a Wayland client of ours needs: the socket by path, and no X display."""
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["WAYLAND_DISPLAY"] = self.socket
        env["XDG_RUNTIME_DIR"] = self.runtime
        return env

    # --- the compositor's IPC ----------------------------------------------------
    def swaymsg(self, *args, raw=False):
        r = subprocess.run(["swaymsg", "-s", self.ipc] + (["-r"] if raw else []) + list(args),
                           capture_output=True, text=True, timeout=30)
        check(r.returncode == 0, f"swaymsg {' '.join(args)}: {r.stdout}{r.stderr}")
        return json.loads(r.stdout) if raw else r.stdout

    def tree(self):
        return self.swaymsg("-t", "get_tree", raw=True)

    def outputs(self):
        return [o for o in self.swaymsg("-t", "get_outputs", raw=True) if o.get("active")]

    def views(self):
        """Every window sway knows (tiled, floating, and XWayland's unmanaged ones are
        not in the tree)."""
        found = []

        def walk(node):
            if node.get("type") in ("con", "floating_con") and node.get("pid"):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(self.tree())
        return found

    def add_output(self, size=(1280, 720), position=None, scale=1):
        """A new headless output of `size`, right of the others unless `position`; its name."""
        before = {o["name"] for o in self.outputs()}
        right = max((o["rect"]["x"] + o["rect"]["width"] for o in self.outputs()), default=0)
        self.swaymsg("create_output")
        name = wait_for("the new output", lambda: ({o["name"] for o in self.outputs()} - before or {None}).pop())
        x, y = position or (right, 0)
        self.swaymsg("output", name, "resolution", f"{size[0]}x{size[1]}", "position", str(x), str(y),
                     "scale", str(scale), "bg", self.background, "solid_color")
        wait_for(f"{name} at its size", lambda: any(
            o["name"] == name and o["rect"]["x"] == x and o["current_mode"]["width"] == size[0]
            for o in self.outputs()))
        return name

    def remove_output(self, name):
        """Unplugs an output (only `unpluggable` ones can go)."""
        check(self.host is not None, "headless outputs cannot be removed: start sway with unpluggable=True")
        self.host.swaymsg(f'[title="wlroots - {name}"]', "kill")
        wait_for(f"{name} to go", lambda: name not in {o["name"] for o in self.outputs()})

    # --- pictures --------------------------------------------------------------------
    def screenshot(self, name, output=None):
        """The outputs (or one) as grim takes them: the PNG kept in the work folder."""
        path = os.path.join(self.work, name + ".png")
        r = subprocess.run(["grim"] + (["-o", output] if output else []) + [path], env=self.client_env(),
                           capture_output=True, text=True, timeout=60)
        check(r.returncode == 0, f"grim: {r.stderr}")
        return read_png(path)

    def wait_for_wallpaper(self):
        """Until every output shows the background near its top-left corner (swaybg draws a
        moment after the output comes; grim blends the very edge of an output drawn at
        another scale than the picture's)."""
        def shown():
            shot = self.screenshot("wallpaper")
            scale = max(o["scale"] for o in self.outputs())
            left = min(o["rect"]["x"] for o in self.outputs())
            top = min(o["rect"]["y"] for o in self.outputs())
            want = int(self.background.lstrip("#"), 16)
            return all(shot.pixel(int((o["rect"]["x"] - left) * scale) + 4, int((o["rect"]["y"] - top) * scale) + 4) == want
                       for o in self.outputs())
        wait_for("the wallpaper", shown)

    # --- our clients -----------------------------------------------------------------
    def input(self, exe):
        return Input(self, exe)

    def client(self, exe, *args, name="wlclient"):
        return Client(self, exe, args, name)

    def x_env(self):
        env = {k: v for k, v in os.environ.items() if k != "WAYLAND_DISPLAY"}
        env["DISPLAY"] = self.x_display
        return env

    def close(self):
        for child in reversed(self.children):
            _stop(child)
        self.children.clear()
        _stop(self.sway, timeout=15)
        if self.host:
            self.host.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


MISSING = 77  # what ctest is told to read as "skipped"


def missing_tools():
    """The programs these tests need that are not installed."""
    return [t for t in ("sway", "swaymsg", "Xwayland", "grim", "setpriv", "convert", "identify", "xhost")
            if shutil.which(t) is None]


def work_folder(base):
    """`base` (in the build tree) when sway's user can reach it, else a new folder in /tmp."""
    path = os.path.abspath(base)
    probe = path
    while probe != "/":
        probe = os.path.dirname(probe)
        if os.path.exists(probe) and not os.stat(probe).st_mode & 0o001:
            return tempfile.mkdtemp(prefix="swaytest-")
    return path
