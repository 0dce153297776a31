"""Pinewick on its native Wayland backend under sway or kwin, driven only through the compositor.

Under sway input comes from wlinput (the compositor's own virtual pointer and keyboard)
and pictures from grim; under kwin (nested in an Xvfb, kwintest.py) from the Xvfb's
input, which kwin takes as its own, and pictures of its window. The window below the
program is a native window (wlclient, filling the output, logging its presses). Where
the program's surfaces are is what the program traces (PINEWICK_WAYLAND_TRACE) after
each round trip; the pictures and the presses check it.

    native_e2e.py CASE --program pinewick --wlinput W --wlclient C --work DIR [--compositor kwin]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kwintest  # noqa: E402
import swaytest  # noqa: E402
from swaytest import Failure, check, wait_for  # noqa: E402

OUTPUT = (1280, 720)
BELOW = 0x208040  # wlclient's colour
TREE_W, TREE_H, TWIPS = 45, 68, 15
TREE_X, TREE_Y = OUTPUT[0] - TREE_W - 180, OUTPUT[1] - TREE_H


class Desktop:
    """The compositor with the native window below, our input, and the program on its native backend."""

    def __init__(self, a, name, date="1201", scale=1, outputs=((1280, 720),), unpluggable=False, ini=None,
                 env=None):
        self.a = a
        work = os.path.join(swaytest.work_folder(a.work), name)
        kwin = a.compositor == "kwin"
        # `sway` is the compositor, sway's or kwin's (the same methods).
        self.sway = (kwintest.KWin(work, outputs=outputs, scale=scale) if kwin else
                     swaytest.Sway(work, outputs=outputs, scale=scale, unpluggable=unpluggable, xwayland=False))
        self.work = work
        self.places, self.shapes, self.menus, self.items = {}, {}, [], {}
        self.closed = []
        self.decorations = []
        self.scale = None
        self.messages = []
        try:
            self.input = self.sway.input(a.wlinput)
            self.input.move(8, 8)
            # sway tiles it over the output; kwin places a window of the output's size there.
            size = ["--size", f"{outputs[0][0] // scale}x{outputs[0][1] // scale}"] if kwin else []
            self.below = self.sway.client(a.wlclient, "--color", f"{BELOW:06x}", "--app-id", "below", *size)
            self.below.wait_line("the native window to fill the output", lambda l: l.startswith("shown "))
            self.program_path = os.path.join(work, "pinewick")
            shutil.copy(a.program, self.program_path)
            os.chmod(self.program_path, 0o755)
            if ini is not None:
                with open(os.path.join(work, "pinewick.ini"), "w", encoding="utf-8", newline="") as f:
                    f.write(ini)
            env = dict(self.sway.client_env(), HOME=work, LC_ALL="ja_JP.UTF-8",
                       XDG_CONFIG_HOME=os.path.join(work, "config"), PINEWICK_WAYLAND_TRACE="1",
                       **({"WAYLAND_DEBUG": "1"} if os.environ.get("NATIVE_E2E_DEBUG") else {}), **(env or {}))
            self.program = subprocess.Popen([self.program_path, date], env=env, stdout=subprocess.PIPE,
                                            stderr=open(os.path.join(work, "pinewick.err"), "w"),
                                            start_new_session=True)
            self.sway.children.append(self.program)
            self.env = env
            self.trace = swaytest.LineReader(self.program.stdout, os.path.join(work, "pinewick.log"))
            wait_for("the tree", lambda: self.place("frmTree"), 30)
        except BaseException:
            self.sway.close()
            raise

    def close(self):
        self.sway.close()

    # --- what the program traced -------------------------------------------------------
    def read(self):
        try:
            lines = self.trace.poll()
        except Failure:
            lines = self.trace.lines
        for line in lines:
            f = line.split(" ")
            if f[0] == "place":
                self.places[f[1]] = tuple(int(v) for v in f[2:6])
            elif f[0] == "copy":
                self.messages.append(f[1])
            elif f[0] == "decoration":
                self.decorations.append(f[1])
            elif f[0] == "scale":
                self.scale = tuple(int(v) for v in f[1:4])
            elif f[0] == "hidden":
                self.places.pop(f[1], None)
            elif f[0] == "shape":
                self.shapes[f[1]] = [tuple(int(v) for v in r.split(",")) for r in f[2:]]
            elif f[0] == "menu" and f[1] == "closed":
                self.menus, self.items = [], {}
                self.closed.append(int(f[2]))
            elif f[0] == "menu":
                depth = int(f[1])
                self.menus = self.menus[:depth] + [tuple(int(v) for v in f[2:6])]
            elif f[0] == "item":
                x, y, w, h = (int(v) for v in f[1:5])
                self.items[" ".join(f[5:])] = (x + w // 2, y + h // 2)
        self.trace.lines.clear()

    def place(self, name):
        self.read()
        return self.places.get(name)

    def shape(self, name):
        """The window's shape in output coordinates, as rectangles."""
        place = self.place(name)
        if place is None:
            return []
        x, y, _w, _h = place
        return [(x + l, y + t, x + r, y + b) for l, t, r, b in self.shapes[name]]

    def point(self, inside, avoid=()):
        """A point in `inside`, not in `avoid`, nearest the middle first."""
        left, top = min(r[0] for r in inside), min(r[1] for r in inside)
        right, bottom = max(r[2] for r in inside), max(r[3] for r in inside)
        mx, my = (left + right) // 2, (top + bottom) // 2
        candidates = [(x, y) for l, t, r, b in inside for x in range(l, r) for y in range(t, b)]
        candidates.sort(key=lambda p: (p[0] - mx) ** 2 + (p[1] - my) ** 2)
        for x, y in candidates:
            if not any(a[0] - 2 <= x < a[2] + 2 and a[1] - 2 <= y < a[3] + 2 for a in avoid):
                return x, y
        raise Failure("no such point")

    def open_tree_menu(self):
        at = self.point(self.shape("frmTree"))
        self.input.click(*at, button="right")
        wait_for("the tree's menu", lambda: self.read() or self.items)
        return at, self.menus[0]

    def stray_pixels(self, name):
        """Pixels outside the tree's shape, the menus and the pointer that are not the window below."""
        shot = self.sway.screenshot(name)
        scene = self.shape("frmTree") + [(x, y, x + w, y + h) for x, y, w, h in self.menus]
        scene.append(self.input.cursor_box() or (0, 0, 0, 0))
        stray = []
        for y in range(shot.height):
            row = [r for r in scene if r[1] <= y < r[3]]
            for x in range(shot.width):
                if shot.pixel(x, y) != BELOW and not any(r[0] <= x < r[2] for r in row):
                    stray.append((x, y))
        return shot, stray


# --- the cases ------------------------------------------------------------------------
def only_the_scene_shows(d):
    # The tree rests on the bottom edge, its right side 180 pixels from the output's.
    tree = d.shape("frmTree")
    check(max(r[3] for r in tree) == OUTPUT[1], f"the tree's shape ends at {max(r[3] for r in tree)}")
    for name, prepare in (("at-rest", None), ("menu-open", d.open_tree_menu)):
        if prepare:
            prepare()
        # Looked at once the tree and the open menu are drawn: a compositor may show a
        # commit a frame later (kwin's window on the Xvfb does).
        scene = d.shape("frmTree") + [(x, y, x + w, y + h) for x, y, w, h in d.menus]
        area = sum((r - l) * (b - t) for l, t, r, b in scene)
        looks = []

        def drawn():
            shot, stray = d.stray_pixels(name)
            looks.append((shot, stray, sum(shot.pixel(x, y) != BELOW for l, t, r, b in scene
                                           for x in range(l, r) for y in range(t, b))))
            return looks[-1][2] > area * 9 // 10
        try:
            wait_for(f"{name}: the scene drawn", drawn, 10)
        except Failure:
            pass  # what the last look saw is told below
        shot, stray, shown = looks[-1]
        check((shot.width, shot.height) == OUTPUT, f"the picture is {shot.width}x{shot.height}")
        check(not stray, f"{name}: {len(stray)} pixels outside the scene are not the window below, first {stray[:5]}")
        check(shown > area * 9 // 10, f"{name}: only {shown} of the scene's {area} pixels show it")


def press_beside_the_tree_reaches_the_window_below(d):
    x, y, w, h = d.place("frmTree")
    shape = d.shape("frmTree")
    at = d.point([(x, y, x + w, y + h)], avoid=shape)
    d.below.reader.poll()
    d.below.reader.lines.clear()
    d.input.click(*at)
    d.below.wait_line(f"the press at {at} beside the tree", lambda l: l == f"press 272 {at[0]} {at[1]}", 10)
    # And one inside the shape reaches the program: its menu opens there.
    d.open_tree_menu()
    check(not d.below.presses(), f"the window below heard the press on the tree: {d.below.presses()}")


def dragging_moves_the_tree(d):
    x, y, _w, _h = d.place("frmTree")
    at = d.point(d.shape("frmTree"))
    to = (at[0] - 300, at[1] - 200)
    d.input.drag(at, to, steps=10, pause_ms=30)
    # It stays where it was let go, then glides back down to where it rests.
    try:
        # While the held tree's surface is swapped for its ghost, one look may find no place.
        wait_for("the tree to come to rest", lambda: (d.place("frmTree") or ())[:2] == (x - 300, y), 20)
    except Failure:
        raise Failure(f"dragged from {at} to {to}, the tree stands at {d.place('frmTree')}, not {(x - 300, y)}; "
                      f"the window below logged {d.below.reader.poll()}")
    check(not d.below.presses(), f"the window below heard the drag: {d.below.presses()}")


def check_at_the_pointer(at, menu):
    # A corner at the pointer's pixel: below-right of it, or flipped where it does not fit.
    check(menu[0] in (at[0], at[0] + 1 - menu[2]) and menu[1] in (at[1], at[1] + 1 - menu[3]),
          f"the menu {menu} has no corner at the pointer {at}")


def menu_opens_at_the_pointer_and_its_items_work(d):
    check_at_the_pointer(*d.open_tree_menu())
    # バージョン情報: the version dialog (a window of its own), closed from the keyboard.
    check("バージョン情報" in d.items, f"no バージョン情報 in the menu: {sorted(d.items)}")
    d.input.click(*d.items["バージョン情報"])
    wait_for("the menu to close", lambda: d.read() or d.closed)
    wait_for("the version dialog", lambda: [v for v in d.sway.views() if v.get("app_id") == "pinewick"])
    # In the compositor's frame (a title, a way to move and close it), as dialogs are elsewhere.
    wait_for("the compositor to frame the dialog", lambda: d.read() or "server" in d.decorations, 10)
    d.input.key("Return")
    wait_for("the version dialog to close", lambda: not [v for v in d.sway.views() if v.get("app_id") == "pinewick"])
    # 終了: the program ends and its settings file holds where the tree stands.
    d.open_tree_menu()
    d.input.click(*d.items["終了"])
    try:
        status = d.program.wait(timeout=20)
    except subprocess.TimeoutExpired:
        raise Failure("終了 did not end the program")
    check(status == 0, f"the program ended with {status}")
    ini = open(os.path.join(d.work, "pinewick.ini"), encoding="utf-8", errors="replace").read()
    for key, value in (("X", TREE_X * TWIPS), ("Y", TREE_Y * TWIPS)):
        check(f"{key}={value}" in ini.split("[ItemTree]", 1)[-1].split("[", 1)[0],
              f"the settings file does not hold the tree's {key}={value}:\n{ini}")


def press_elsewhere_closes_the_menu(d):
    # However the menu closes, the keyboard goes back to the window that had it, as after
    # a native menu: a key typed then reaches the window below.
    def typing_reaches_the_window_below(where):
        d.input.key("a")
        d.below.wait_line(f"the key typed after the menu closed ({where})", lambda l: l == "key 30", 10)

    for where in ("below", "tree", "Escape"):
        at, menu = d.open_tree_menu()
        check_at_the_pointer(at, menu)
        closed = len(d.closed)
        d.below.reader.poll()
        d.below.reader.lines.clear()
        box = (menu[0], menu[1], menu[0] + menu[2], menu[1] + menu[3])
        if where == "Escape":
            d.input.key("Escape")
            wait_for("Escape to close the menu", lambda: d.read() or len(d.closed) > closed, 10)
            check(d.closed[-1] == -1, f"Escape chose {d.closed[-1]}")
            typing_reaches_the_window_below(where)
            continue
        if where == "below":
            x, y, w, h = d.place("frmTree")
            at = d.point([(100, 100, 400, 400)], avoid=[box, (x, y, x + w, y + h)])
        else:
            at = d.point(d.shape("frmTree"), avoid=[box])
        d.input.click(*at)
        try:
            wait_for("the menu to close", lambda: d.read() or len(d.closed) > closed, 10)
        except Failure:
            raise Failure(f"a press at {at} ({where}) left the menu open; the window below logged {d.below.reader.poll()}")
        check(d.closed[-1] == -1, f"a press at {at} chose {d.closed[-1]}")
        typing_reaches_the_window_below(where)


def scale_two_gives_crisp_blocks(d):
    # The output at scale 2: program pixels are logical ones, each drawn as 2 x 2 device pixels.
    shot = d.sway.screenshot("scale2")
    check((shot.width, shot.height) == (OUTPUT[0], OUTPUT[1]), f"grim took {shot.width}x{shot.height}")
    tree = d.shape("frmTree")
    check(max(r[3] for r in tree) == OUTPUT[1] // 2, f"the tree's shape ends at {max(r[3] for r in tree)} (logical)")
    blocks = [(x, y) for l, t, r, b in tree for x in range(l * 2, r * 2, 2) for y in range(t * 2, b * 2, 2)]
    soft = [(x, y) for x, y in blocks if len({shot.pixel(x + i, y + j) for i in (0, 1) for j in (0, 1)}) != 1]
    check(not soft, f"{len(soft)} of the tree's {len(blocks)} 2 x 2 blocks are not one colour, first {soft[:5]}")
    drawn = sum(shot.pixel(x, y) != BELOW for x, y in blocks)
    check(drawn > len(blocks) * 9 // 10, f"only {drawn} of the tree's {len(blocks)} blocks show it")
    check(d.scale == (2, 1, 2), f"k, logical units a pixel and buffer scale are {d.scale}, not (2, 1, 2)")


def an_output_added_takes_the_tree(d):
    name = d.sway.add_output((1280, 720), (1280, 0))
    # A pointer that knows the new layout.
    d.input = d.sway.input(d.a.wlinput)
    # The tree dragged onto it rests on its bottom edge there.
    at = d.point(d.shape("frmTree"))
    d.input.drag(at, (1280 + 400, 300), steps=20, pause_ms=20)

    def on_second():
        tree = d.shape("frmTree")
        return tree and min(r[0] for r in tree) >= 1280 and max(r[3] for r in tree) == OUTPUT[1]
    try:
        wait_for("the tree to rest on the second output", on_second, 20)
    except Failure:
        raise Failure(f"the tree stands at {d.place('frmTree')} after the drag onto {name}")
    shot = d.sway.screenshot("second", output=name)
    x, y, w, h = d.place("frmTree")
    shown = sum(shot.pixel(px - 1280, py) != 0x3366AA for l, t, r, b in d.shape("frmTree")
                for px in range(l, r) for py in range(t, b))
    check(shown > 0, f"{name} does not show the tree")
    # The output goes: the tree comes back onto the first, resting on its bottom edge.
    d.sway.remove_output(name)

    def on_first():
        tree = d.shape("frmTree")
        return tree and max(r[2] for r in tree) <= OUTPUT[0] and max(r[3] for r in tree) == OUTPUT[1]
    try:
        wait_for("the tree back on the first output", on_first, 20)
    except Failure:
        raise Failure(f"the tree stands at {d.place('frmTree')} after {name} went")


def the_tree_rests_on_a_dock_and_follows_it(d):
    # A dock along the bottom keeps 40 rows: the tree rests on it, and back on the edge when it goes.
    dock = d.sway.client(d.a.wlclient, "--panel", "40", "--color", "404040", name="dock")
    bottom = lambda: (lambda t: t and max(r[3] for r in t))(d.shape("frmTree"))
    try:
        wait_for("the tree on the dock", lambda: bottom() == OUTPUT[1] - 40, 20)
    except Failure:
        raise Failure(f"with a dock of 40 the tree's shape ends at {bottom()}")
    dock.stop()
    try:
        wait_for("the tree on the bottom edge again", lambda: bottom() == OUTPUT[1], 20)
    except Failure:
        raise Failure(f"without the dock the tree's shape ends at {bottom()}")


def full_screen_window_hides_the_scene(d):
    check(d.place("frmTree"), "the tree is not shown")
    over = d.sway.client(d.a.wlclient, "--fullscreen", "--color", "102030", "--app-id", "over", name="over")
    over.wait_line("the full-screen window", lambda l: l.startswith("shown "))
    wait_for("the tree to step aside", lambda: not d.place("frmTree"), 20)
    over.stop()
    wait_for("the tree to come back", lambda: d.place("frmTree"), 20)


def snow_falls_on_the_fifteenth(d):
    # Flakes are surfaces of their own over the window below, and they move.
    def flake_pixels(name):
        shot = d.sway.screenshot(name)
        tree = d.shape("frmTree")
        cursor = d.input.cursor_box() or (0, 0, 0, 0)
        return {(x, y) for y in range(shot.height) for x in range(shot.width)
                if shot.pixel(x, y) != BELOW and not any(r[0] <= x < r[2] and r[1] <= y < r[3] for r in tree + [cursor])}
    # Nine flakes on the 15th, each at most 2 x 2 pixels: what is drawn where a flake was
    # and not taken away again (a trail) makes more, and grows from look to look.
    most = 9 * 2 * 2
    seen = wait_for("flakes", lambda: flake_pixels("snow-1"), 20)
    for look in range(2, 7):
        now = wait_for("the flakes to move", lambda: (lambda p: p if p and p != seen else None)(
            flake_pixels(f"snow-{look}")), 20)
        check(len(now) <= most, f"look {look}: {len(now)} pixels outside the tree are not the window below, more "
                                f"than nine flakes make")
        seen = now


# The twelve lights of slots 20..31 on the tree, in three rows (offsets in twips), as the
# benchmarks have them; a light is 6 x 6 pixels.
LIGHTS_INI = "[ItemTree]\r\nTYPE=Tree\r\nFREE=OFF\r\n" + "".join(
    f"[Item{20 + i}]\r\nINBOX=False\r\nX={(8 + (i % 4) * 7) * TWIPS}\r\nY={(28 + (i // 4) * 11) * TWIPS}\r\n"
    for i in range(12))


def lights_blink_where_they_hang(d):
    # Each light goes from one look to the other and back (a look seen before shown
    # again) where it hangs, nothing shows outside the scene meanwhile, and after a drag
    # (the tree's surface held, then given back) the lights blink so again at its place.
    def blink(when):
        x, y, _w, _h = d.place("frmTree")
        left, top = TREE_X + (x - d.rest[0]), TREE_Y + (y - d.rest[1])
        centres = [(left + 8 + (i % 4) * 7 + 3, top + 28 + (i // 4) * 11 + 3) for i in range(12)]
        runs = [[] for _ in centres]  # the colours a light showed, each change once
        end = time.monotonic() + 30
        look = 0
        while not all(len(r) >= 3 for r in runs):
            check(time.monotonic() < end, f"{when}: lights that did not change and change back in 30 s: "
                                          f"{[(c, r) for c, r in zip(centres, runs) if len(r) < 3]}")
            shot, stray = d.stray_pixels(f"lights-{when}-{look}")
            check(not stray, f"{when}: {len(stray)} pixels outside the scene are not the window below, "
                             f"first {stray[:5]}")
            for c, r in zip(centres, runs):
                if not r or r[-1] != shot.pixel(*c):
                    r.append(shot.pixel(*c))
            look += 1
        return [set(r) for r in runs]

    d.rest = d.place("frmTree")[:2]
    first = blink("rest")
    x, y, _w, _h = d.place("frmTree")
    at = d.point(d.shape("frmTree"))
    d.input.drag(at, (at[0] - 300, at[1] - 200), steps=10, pause_ms=30)
    wait_for("the tree to come to rest", lambda: (d.place("frmTree") or ())[:2] == (x - 300, y), 20)
    again = blink("dragged")
    check(first == again, f"the lights' looks differ after the drag: {first} {again}")


def another_start_wakes_the_running_copy_and_quit_ends_it(d):
    # A second copy on the same settings ends (it would run on, else), having woken the first.
    try:
        subprocess.run([d.program_path], env=d.env, capture_output=True, text=True, timeout=30)
    except subprocess.TimeoutExpired:
        raise Failure("a second copy on the same settings kept running")
    wait_for("the running copy to hear the wake-up", lambda: d.read() or "wake" in d.messages, 10)
    quit = subprocess.run([d.program_path, "--quit"], env=d.env, capture_output=True, text=True, timeout=30)
    check(quit.returncode == 0, f"--quit ended with {quit.returncode}: {quit.stderr}")
    try:
        status = d.program.wait(timeout=20)
    except subprocess.TimeoutExpired:
        raise Failure("--quit did not end the running copy")
    check(status == 0, f"the running copy ended with {status}")
    ini = open(os.path.join(d.work, "pinewick.ini"), encoding="utf-8", errors="replace").read()
    check(f"X={TREE_X * TWIPS}" in ini.split("[ItemTree]", 1)[-1].split("[", 1)[0],
          f"the settings file does not hold the tree's place:\n{ini}")


def setting(d, section, key):
    try:
        ini = open(os.path.join(d.work, "pinewick.ini"), encoding="utf-8", errors="replace").read()
    except FileNotFoundError:
        return None
    body = ini.split(f"[{section}]", 1)[-1].split("\n[", 1)[0] if f"[{section}]" in ini else ""
    for line in body.splitlines():
        if line.startswith(key + "="):
            return line.split("=", 1)[1].strip()
    return None


def decorate_drag_an_ornament_tidy_close_and_exit(d):
    views = lambda: [v for v in d.sway.views() if v.get("app_id") == "pinewick"]
    # The toolbox from the menu by keyboard: Down from nothing selects the first item.
    d.open_tree_menu()
    d.input.key("Down", "Return")
    wait_for("the toolbox", lambda: d.place("frmBOX"), 10)
    wait_for("the menu to close", lambda: d.read() or not d.items, 10)
    tree_box = lambda: (lambda s: (min(r[0] for r in s), min(r[1] for r in s), max(r[2] for r in s), max(r[3] for r in s)))(d.shape("frmTree"))
    time.sleep(0.5)  # no flakes to wait for: the tree is still while the toolbox is open
    before = d.sway.screenshot("bare")
    # An ornament: a pixel of the toolbox whose neighbours are all of colours that are
    # rare in it (the panel and its frame are the common ones).
    box = d.shape("frmBOX")
    pixels = [(x, y) for l, t, r, b in box for x in range(l, r) for y in range(t, b)]
    counts = {}
    for x, y in pixels:
        counts[before.pixel(x, y)] = counts.get(before.pixel(x, y), 0) + 1
    common = {c for c, n in counts.items() if n > len(pixels) // 20} | {BELOW}
    inside = set(pixels)
    ornament = next(((x, y) for x, y in pixels
                     if all((x + i, y + j) in inside and before.pixel(x + i, y + j) not in common
                            for i in (-2, 0, 2) for j in (-2, 0, 2))), None)
    check(ornament, "no ornament seen in the toolbox")
    l, t, r, b = tree_box()
    d.input.drag(ornament, ((l + r) // 2, (t + b) // 2 + 8), steps=12, pause_ms=30)
    d.input.move(8, 8)  # the pointer off the tree: it is in the pictures
    changed = lambda: (lambda shot: sum(shot.pixel(x, y) != before.pixel(x, y)
                                        for x in range(l, r) for y in range(t, b)))(d.sway.screenshot("decorated"))
    wait_for("an ornament on the tree", lambda: changed() > 4, 10)
    # The tidy question (かたづける): a window of its own; Escape answers No.
    _at, menu = d.open_tree_menu()
    check("かたづける" in d.items, f"no かたづける in the toolbox's menu: {sorted(d.items)}")
    d.input.click(*d.items["かたづける"])
    wait_for("the tidy question", views, 10)
    d.input.key("Escape")
    wait_for("the question to close", lambda: not views(), 10)
    # Close the toolbox from the menu, which saves: one ornament is on the tree.
    d.open_tree_menu()
    d.input.click(*d.items["道具箱を閉じる"])
    wait_for("the toolbox to close", lambda: not d.place("frmBOX"), 10)
    on_tree = lambda: sum(setting(d, f"Item{slot}", "INBOX") == "False" for slot in range(1, 33))
    wait_for("one ornament on the tree in the settings file", lambda: on_tree() == 1, 10)
    # Exit: the program ends and the file still holds the ornament on the tree.
    d.open_tree_menu()
    d.input.click(*d.items["終了"])
    try:
        status = d.program.wait(timeout=20)
    except subprocess.TimeoutExpired:
        raise Failure("終了 did not end the program")
    check(status == 0, f"the program ended with {status}")
    check(on_tree() == 1, "the settings file lost the ornament on the tree")
    check(setting(d, "ItemTree", "X") == str(TREE_X * TWIPS), f"the tree's X is {setting(d, 'ItemTree', 'X')}")


class Tray:
    """A private session bus (dbus-daemon) and a desktop's tray on it (sni_desktop)."""

    def __init__(self, a):
        self.folder = tempfile.mkdtemp(prefix="pw-bus-")
        self.bus = subprocess.Popen([a.dbus_daemon, "--session", "--nofork", "--print-address=1",
                                     f"--address=unix:path={self.folder}/bus"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
        self.desktop = None
        try:
            reader = swaytest.LineReader(self.bus.stdout, os.path.join(self.folder, "bus.log"))
            self.address = reader.next_line(20)
            env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address)
            self.desktop = subprocess.Popen([a.sni_desktop], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                            start_new_session=True)
            self.answers = swaytest.LineReader(self.desktop.stdout, os.path.join(self.folder, "desktop.log"))
            check(self.answers.next_line(20) == "ready", "the tray did not take the watcher's name")
        except BaseException:
            self.close()
            raise

    def ask(self, command, timeout=30):
        self.desktop.stdin.write((command + "\n").encode())
        self.desktop.stdin.flush()
        return self.answers.next_line(timeout)

    def close(self):
        for p in (self.desktop, self.bus):
            if p:
                swaytest._stop(p)
        shutil.rmtree(self.folder, ignore_errors=True)


def the_tray_shows_the_menu_opens_the_toolbox_and_quits(d, tray):
    # The icon registered with the desktop under the program's process id.
    name = tray.ask("registered")
    check(name == f"registered org.kde.StatusNotifierItem-{d.program.pid}-1", f"the tray heard {name!r}")
    check(tray.ask("property Title") == "property Pinewick", "the icon's title is not Pinewick")
    labels = tray.ask("labels")
    check(labels == "labels " + "\t".join(["飾り付け", "配置Ｆｒｅｅ", "種類", "オプション", "バージョン情報", "終了"]),
          f"the tray's menu is {labels!r}")
    # 飾り付け opens the toolbox; then the menu is the toolbox's, with the way out.
    check(tray.ask("click 飾り付け") == "ok", "the click on 飾り付け failed")
    wait_for("the toolbox", lambda: d.place("frmBOX"), 10)
    labels = tray.ask("labels")
    check(labels == "labels " + "\t".join(["かたづける", "道具箱を閉じる", "終了"]), f"the toolbox's menu is {labels!r}")
    # A click on the icon is answered (and the scene stays).
    check(tray.ask("activate 1200 10") == "ok", "the click on the icon failed")
    check(tray.ask("property Id") == "property pinewick", "the icon stopped answering after the click")
    check(d.place("frmTree") and d.place("frmBOX"), "the scene went after a click on the icon")
    # 終了 from the tray: the program ends, its settings saved, and the icon leaves the bus.
    check(tray.ask("click 終了") == "ok", "the click on 終了 failed")
    try:
        status = d.program.wait(timeout=20)
    except subprocess.TimeoutExpired:
        raise Failure("終了 from the tray did not end the program")
    check(status == 0, f"the program ended with {status}")
    check(tray.ask("gone") == "gone", "the icon stayed on the bus")
    check(setting(d, "ItemTree", "X") == str(TREE_X * TWIPS), f"the tree's X is {setting(d, 'ItemTree', 'X')}")
    check(setting(d, "Options", "TrayIcon") == "ON", f"TrayIcon is {setting(d, 'Options', 'TrayIcon')}")


CASES = {
    "tray": the_tray_shows_the_menu_opens_the_toolbox_and_quits,
    "decorate": decorate_drag_an_ornament_tidy_close_and_exit,
    "snow": snow_falls_on_the_fifteenth,
    "copies": another_start_wakes_the_running_copy_and_quit_ends_it,
    "scale2": scale_two_gives_crisp_blocks,
    "outputs": an_output_added_takes_the_tree,
    "fullscreen": full_screen_window_hides_the_scene,
    "dock": the_tree_rests_on_a_dock_and_follows_it,
    "menu": menu_opens_at_the_pointer_and_its_items_work,
    "menu_closes": press_elsewhere_closes_the_menu,
    "shows": only_the_scene_shows,
    "click_through": press_beside_the_tree_reaches_the_window_below,
    "drag": dragging_moves_the_tree,
    "lights": lights_blink_where_they_hang,
}


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("case", choices=sorted(CASES))
    ap.add_argument("--program", required=True)
    ap.add_argument("--wlinput", required=True)
    ap.add_argument("--wlclient", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--compositor", choices=("sway", "kwin"), default="sway")
    ap.add_argument("--dbus-daemon", help="for the tray case")
    ap.add_argument("--sni-desktop", help="for the tray case")
    a = ap.parse_args()
    if a.compositor == "kwin":
        missing = kwintest.missing_tools()
    else:
        missing = [t for t in swaytest.missing_tools() if t not in ("Xwayland", "xhost")]
    if missing:
        print("skipped: not installed:", " ".join(missing), "(make deps)")
        return swaytest.MISSING
    started = time.monotonic()
    tray = Tray(a) if a.case == "tray" else None
    try:
        d = Desktop(a, a.case, scale=2 if a.case == "scale2" else 1, date="1215" if a.case == "snow" else "1201",
                    unpluggable=a.case == "outputs",
                    ini="[Options]\r\nTrayIcon=ON\r\n" if tray else LIGHTS_INI if a.case == "lights" else None,
                    env={"DBUS_SESSION_BUS_ADDRESS": tray.address} if tray else None)
    except BaseException:
        if tray:
            tray.close()
        raise
    try:
        CASES[a.case](*((d, tray) if tray else (d,)))
    except Failure as e:
        print(f"FAILED ({a.case}): {e}\nlogs and pictures in {d.work}", file=sys.stderr)
        return 1
    finally:
        d.close()
        if tray:
            tray.close()
    print(f"{a.case}: passed in {time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
