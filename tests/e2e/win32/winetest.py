"""A Windows program under Wine on a virtual X display, for the end-to-end tests.

Each session has its own Xvfb (on a display number the server picks itself), its
own copy of the prepared Wine prefix and its own wineserver, so tests never meet
each other's windows. Everything started here is stopped by close().

A session can be made with another DPI (the prefix's LogPixels), inside a Wine
virtual desktop (whose size ChangeDisplaySettings can change, as a user changes the
resolution) and with properties on the X root window that Wine reads at its start
(a panel's _NET_WORKAREA).
"""
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

SCREEN = (1024, 768)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def cpack_package(cpack, config, generator, out, pattern):
    """Makes the build's package with one CPack generator into `out`; its one file named like `pattern`."""
    shutil.rmtree(out, ignore_errors=True)
    r = subprocess.run([cpack, "-G", generator, "--config", config, "-B", out], capture_output=True, text=True)
    check(r.returncode == 0, f"cpack failed:\n{r.stdout}\n{r.stderr}")
    found = glob.glob(os.path.join(out, pattern))
    check(len(found) == 1, f"cpack made {found}, not one {pattern}")
    return found[0]


class WineSession:
    def __init__(self, wine_run, prefix, probe, work, dpi=None, desktop=None, work_area=None, plain_fonts=False,
                 monitors=None):
        self.wine_run = wine_run
        self.probe_exe = probe
        self.work = work
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        self.prefix = os.path.join(work, "prefix")
        self.xvfb = None
        self.programs = []
        # Monitors as (width, height, x, y) in X's coordinates, the primary one first.
        self.monitors = monitors
        # A copy of the prepared prefix: about 2 s, against 15 s for a new one.
        subprocess.run([wine_run, prefix, "--copy", self.prefix], check=True)
        # A fresh user's: nothing of an earlier run of the program in the shared prefix.
        for folder in glob.glob(os.path.join(self.prefix, "drive_c", "users", "*", "AppData", "Roaming", "Pinewick")):
            shutil.rmtree(folder)
        self.env = dict(os.environ)
        self.env.update(WINEPREFIX=self.prefix, WINEDEBUG="-all", WINEARCH="win64",
                        WINEDLLOVERRIDES="mscoree,mshtml,winedbg.exe=d")
        # A Japanese user: the program speaks the user's language, and these tests read its Japanese.
        self.env.update(LANG="ja_JP.UTF-8", LC_ALL="ja_JP.UTF-8")
        self.wine = shutil.which("wine64") or ("/usr/lib/wine/wine64" if os.path.exists("/usr/lib/wine/wine64")
                                              else "wine")
        self._start_display()
        if work_area:
            set_work_area(self.env, work_area)
        subprocess.run(["wineserver", "-p"], env=self.env, check=False)
        settings = self._registry(dpi, desktop, bool(monitors))
        if settings:
            path = os.path.join(self.prefix, "drive_c", "session.reg")
            with open(path, "w", encoding="utf-16") as f:
                f.write(settings)
            subprocess.run([self.wine, "reg", "import", "C:\\session.reg"], env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=True, timeout=120)
            if monitors:
                # The display driver reads how to see the monitors as the prefix starts.
                subprocess.run(["wineserver", "-k"], env=self.env, check=False)
                subprocess.run(["wineserver", "-w"], env=self.env, check=False, timeout=30)
        if plain_fonts:
            # As a fresh prefix has it: no replacements that give the Japanese faces' names to the IPA fonts.
            subprocess.run([self.wine, "reg", "delete", r"HKCU\Software\Wine\Fonts\Replacements", "/f"],
                           env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=120)
            gone = subprocess.run([self.wine, "reg", "query", r"HKCU\Software\Wine\Fonts\Replacements"],
                                  env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
            check(gone.returncode != 0, "the font replacements are gone from the session's prefix")
        # The first process of a prefix starts Wine's own services; do it once here.
        subprocess.run([self.wine, "cmd", "/c", "exit"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120)

    @staticmethod
    def _registry(dpi, desktop, monitors=False):
        """The session's settings as a .reg file's text ("" for none)."""
        lines = []
        if monitors:
            # NOTE(win32): Wine's RandR 1.4 side sees one output on Xvfb; through Xinerama
            # it sees the server's monitors (xrandr --setmonitor), the primary one first.
            lines += [r"[HKEY_CURRENT_USER\Software\Wine\X11 Driver]", '"UseXRandR"="N"', ""]
        if dpi:
            # Wine reads the DPI from both, in each new process.
            for key in (r"HKEY_CURRENT_USER\Control Panel\Desktop",
                        r"HKEY_LOCAL_MACHINE\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts"):
                lines += [f"[{key}]", f'"LogPixels"=dword:{dpi:08x}', ""]
        if desktop:
            # Every program in one virtual desktop of that size.
            lines += [r"[HKEY_CURRENT_USER\Software\Wine\Explorer]", '"Desktop"="Pinewick"', "",
                      r"[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]",
                      f'"Pinewick"="{desktop[0]}x{desktop[1]}"', ""]
        return "Windows Registry Editor Version 5.00\n\n" + "\n".join(lines) if lines else ""

    def _start_display(self):
        read_fd, write_fd = os.pipe()
        size = SCREEN
        if self.monitors:
            size = (max(w + x for w, h, x, y in self.monitors), max(h + y for w, h, x, y in self.monitors))
        # No reset when the last client leaves: the root's properties must stay until Wine reads them.
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{size[0]}x{size[1]}x24",
             "-nolisten", "tcp", "-noreset"], pass_fds=(write_fd,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        check(number, "Xvfb did not start")
        self.env["DISPLAY"] = ":" + number
        # The primary monitor takes the server's one output, so that the whole screen is
        # not one more monitor; the others have none.
        for i, (w, h, x, y) in enumerate(self.monitors or []):
            subprocess.run(["xrandr", "--setmonitor", ("*" if i == 0 else "") + f"M{i}",
                            f"{w}/{w // 4}x{h}/{h // 4}+{x}+{y}", "screen" if i == 0 else "none"],
                           env=self.env, check=True, timeout=30)

    def close(self):
        for p in self.programs:
            if p.poll() is None:
                p.kill()
        subprocess.run(["wineserver", "-k"], env=self.env, check=False)
        subprocess.run(["wineserver", "-w"], env=self.env, check=False, timeout=30)
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait(timeout=10)
        # The screenshots stay for people to look at; the prefix copy (700 MB) goes.
        shutil.rmtree(self.prefix, ignore_errors=True)

    # --- programs -----------------------------------------------------------------

    def winpath(self, path):
        """The Windows path of a Linux path (Wine's Z: drive)."""
        return "Z:" + os.path.abspath(path).replace("/", "\\")

    def start(self, exe, *args, stdout=None):
        p = subprocess.Popen([self.wine, exe, *args], env=self.env, stdout=stdout or subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, text=True)
        self.programs.append(p)
        return p

    def probe(self, *args):
        # NOTE(win32): right after a process of the prefix dies, Wine can keep a
        # probe waiting for a long time; a second attempt is quick.
        for attempt in range(3):
            try:
                out = subprocess.run([self.wine, self.probe_exe, *args], env=self.env, capture_output=True,
                                     text=True, timeout=20)
                return [json.loads(line) for line in out.stdout.splitlines() if line.strip()]
            except subprocess.TimeoutExpired:
                if attempt == 2:
                    raise Failure(f"the probe ({' '.join(args)}) did not answer")
        return []

    def windows(self, image):
        return self.probe("windows", image)

    def wait_for(self, what, condition, timeout=30.0, interval=0.25):
        """Polls condition() until it returns something true; fails with `what`."""
        end = time.monotonic() + timeout
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() > end:
                raise Failure(f"timed out waiting for {what}")
            time.sleep(interval)

    # --- the user -------------------------------------------------------------------

    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True)

    def click(self, x, y, button=1):
        self.xdotool("mousemove", x, y)
        time.sleep(0.15)
        self.xdotool("click", button)

    def open_menus(self, image):
        return [w for w in self.windows(image) if w["class"] == "#32768" and w["visible"]]

    def open_menu(self, press, image, attempts=3):
        """A pop-up menu opened by press() (a right-click); pressed for again when a
        loaded machine lost the press, or a passing window of the program took it."""
        for _attempt in range(attempts):
            press()
            try:
                return self.wait_for("the pop-up menu", lambda: self.open_menus(image), timeout=8)
            except Failure:
                self.xdotool("key", "Escape")
        raise Failure("the pop-up menu does not open")

    def drag(self, start, end, steps=8, started=None, arrived=None, released=None, timeout=60):
        """Press at start, move to end, release. started(): the program is in its move
        loop (waited for before moving; else a fixed pause); arrived(): the window has
        followed to the end (waited for before releasing); released(): the loop has
        ended (waited for after releasing)."""
        self.xdotool("mousemove", *start)
        time.sleep(0.15)
        self.xdotool("mousedown", 1)
        if started:
            self.wait_for("the move loop to start", started, timeout)
        else:
            time.sleep(0.4)
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i // steps
            y = start[1] + (end[1] - start[1]) * i // steps
            self.xdotool("mousemove", x, y)
            time.sleep(0.05)
        if arrived:
            self.wait_for("the window to follow the pointer", arrived, timeout)
        else:
            time.sleep(0.3)
        self.xdotool("mouseup", 1)
        if not released:
            return
        # NOTE(win32): about one drag in thirty on a loaded machine, Wine's move loop
        # never sees the release (the X server has the button up). A move without the
        # button ends the loop the same way, without moving the window; the pointer
        # comes back to the end before the loop could take a second step.
        try:
            self.wait_for("the move loop to end", released, 15)
        except Failure:
            print("note: the release was lost on its way to the move loop; moved without the button",
                  file=sys.stderr)
            self.xdotool("mousemove", end[0] + 1, end[1])
            self.xdotool("mousemove", *end)
            self.wait_for("the move loop to end", released, timeout)

    def screenshot(self, name):
        """A PNG for people and a PPM for the probe; returns the PPM's path."""
        png = os.path.join(self.work, name + ".png")
        ppm = os.path.join(self.work, name + ".ppm")
        subprocess.run(["import", "-window", "root", png], env=self.env, check=True)
        subprocess.run(["convert", png, ppm], env=self.env, check=True)
        return ppm

    def menu_captions(self, name, captions, hold_pointer_at=(2, 2), timeout=60):
        """Screenshot of the open menu; the place of each caption in it (or a failure).
        A loaded machine may show the menu late: photographed again until it is all
        there or the time is up."""
        # Off the menu, so that no item is highlighted while it is photographed.
        self.xdotool("mousemove", *hold_pointer_at)
        time.sleep(0.5)
        end = time.monotonic() + timeout
        while True:
            try:
                return self._menu_captions_once(name, captions)
            except Failure:
                if time.monotonic() > end:
                    raise
                time.sleep(0.5)

    def _menu_captions_once(self, name, captions):
        ppm = self.screenshot(name)
        # The face the program picks depends on the user's language (Japanese unless told).
        # and on every caption of the open menu (as far as the test tells them).
        language = ["--language", self.language] if getattr(self, "language", None) else []
        if getattr(self, "menu_text", None):
            language += ["--menu", self.menu_text]
        found = self.probe("menutext", *language, self.winpath(ppm), *captions)
        check(found and "menus" in found[0], f"no open menu on the screenshot {name}: {found}")
        places = {}
        for item in found[1:]:
            check(item["found"], f"menu caption {item['caption']!r} is not on the screen ({name}.png)")
            # Faces of Latin letters may draw I and l alike: that check is for the other scripts.
            if getattr(self, "language", None) in (None, "ja", "zh-CN", "zh-TW", "ko"):
                check(item["distinct_glyphs"], f"menu caption {item['caption']!r} is drawn as boxes ({name}.png)")
            check(not item.get("boxes"), f"menu caption {item['caption']!r}: {item.get('boxes')!r} drawn as "
                  f"{item.get('face')}'s missing-glyph box ({name}.png)")
            places[item["caption"]] = (item["x"] + item["width"] // 2, item["y"] + item["height"] // 2)
        return found[0]["menus"], places


def set_work_area(env, area):
    """What a panel leaves of the screen, published on the root as a desktop does
    (_NET_WORKAREA, listed in _NET_SUPPORTED); Wine reads it when it starts."""
    import ctypes
    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                  ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(env["DISPLAY"].encode())
    check(display, "cannot open the test display")
    root = x.XDefaultRootWindow(display)
    atom = lambda name: x.XInternAtom(display, name.encode(), 0)  # noqa: E731
    xa_atom, xa_cardinal, replace = 4, 6, 0
    supported = (ctypes.c_long * 1)(atom("_NET_WORKAREA"))
    x.XChangeProperty(display, root, atom("_NET_SUPPORTED"), xa_atom, 32, replace, supported, 1)
    values = (ctypes.c_long * 4)(*area)
    x.XChangeProperty(display, root, atom("_NET_WORKAREA"), xa_cardinal, 32, replace, values, 4)
    x.XCloseDisplay(display)


def by_class(windows, name, visible=None):
    return [w for w in windows if w["class"] == name and (visible is None or w["visible"] == visible)]


def ppm_pixels(path):
    """A reader of pixel (x, y) as 0xRRGGBB of a binary PPM ("P6\n<w> <h>\n255\n", as ImageMagick writes)."""
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(b"\n", 3)
    width = int(parts[1].split()[0])
    body = parts[3]

    def pixel(x, y):
        i = (y * width + x) * 3
        return (body[i] << 16) | (body[i + 1] << 8) | body[i + 2]
    return pixel


def region_points(region):
    """The set of pixels of a rectangle list."""
    points = set()
    for left, top, right, bottom in region or []:
        for y in range(top, bottom):
            for x in range(left, right):
                points.add((x, y))
    return points


def run(main):
    """Runs a test's main(session-factory) and reports the way ctest expects."""
    try:
        main()
    except Failure as e:
        print("FAILED:", e, file=sys.stderr)
        sys.exit(1)
    print("passed")
