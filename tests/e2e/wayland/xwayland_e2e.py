"""The X11 program under sway's XWayland, driven only through the compositor.

Input comes from wlinput (the compositor's own virtual pointer and keyboard, never
XTEST inside XWayland), the window below the program is a native Wayland window
(wlclient, filling the output), pictures come from grim. What the program shows is
read from XWayland with x11_probe (window places and shapes), which only looks.

    xwayland_e2e.py CASE --program pinewick --probe x11_probe --wlinput W --wlclient C --work DIR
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
BELOW = 0x208040  # wlclient's colour: the native window under the program
TREE_W, TREE_H, TWIPS = 45, 68, 15
# The tree's default place: its right edge 180 pixels left of the output's, on the bottom.
TREE_X, TREE_Y = OUTPUT[0] - TREE_W - 180, OUTPUT[1] - TREE_H


class Window:
    def __init__(self, line):
        f = line.split()
        self.id, self.name = f[0], f[1]
        self.width, self.height = (int(v) for v in f[3].split("x"))
        self.x, self.y = int(f[4]), int(f[5])
        self.mapped = f[6] == "mapped"

    def contains(self, x, y):
        return self.x <= x < self.x + self.width and self.y <= y < self.y + self.height


class Desktop:
    """sway with the native window below, our input, and the program on XWayland."""

    def __init__(self, a, name):
        self.a = a
        work = os.path.join(swaytest.work_folder(a.work), name)
        self.sway = swaytest.Sway(work)
        self.work = work
        try:
            self.input = self.sway.input(a.wlinput)
            # The pointer starts where we know it, away from the scene (the outputs show it).
            self.input.move(8, 8)
            self.below = self.sway.client(a.wlclient, "--color", f"{BELOW:06x}", "--app-id", "below")
            # sway tiles it over the whole output.
            self.below.wait_line("the native window to fill the output", lambda l: l == f"shown {OUTPUT[0]} {OUTPUT[1]}")
            self.program_path = os.path.join(work, "pinewick")
            shutil.copy(a.program, self.program_path)
            os.chmod(self.program_path, 0o755)
            env = dict(self.sway.x_env(), HOME=work, LC_ALL="ja_JP.UTF-8", XDG_CONFIG_HOME=os.path.join(work, "config"))
            self.program = subprocess.Popen([self.program_path, "1224"], env=env,
                                            stdout=open(os.path.join(work, "pinewick.log"), "w"),
                                            stderr=subprocess.STDOUT, start_new_session=True)
            self.sway.children.append(self.program)
            wait_for("the tree", lambda: self.window("frmTree") and self.window("frmDummy", mapped=False), 30)
        except BaseException:
            self.sway.close()
            raise

    def close(self):
        self.sway.close()

    # --- what XWayland holds ---------------------------------------------------------
    def probe(self, *args):
        r = subprocess.run([self.a.probe] + list(args), env=self.sway.x_env(), capture_output=True, text=True,
                           timeout=30)
        return r.stdout.splitlines()

    def windows(self):
        return [Window(line) for line in self.probe()]

    def window(self, name, mapped=True):
        for w in self.windows():
            if w.name == name and (w.mapped or not mapped):
                return w
        return None

    def shape(self, name):
        """The window's shape in output coordinates, as rectangles."""
        w = self.window(name)
        check(w is not None, f"{name} is not shown")
        return [(w.x + l, w.y + t, w.x + r, w.y + b)
                for l, t, r, b in (map(int, line.split()) for line in self.probe("shape", name))]

    def flakes(self):
        return [w for w in self.windows() if w.name == "frmSNOW" and w.mapped]

    def point(self, inside, avoid=(), margin=8):
        """A point in the rectangles `inside`, not in `avoid`, at least `margin` pixels from
        every flake; nearest the middle of `inside` first. The flakes move on: when they
        leave no such point, a later look may."""
        try:
            return wait_for("a point away from the flakes", lambda: self._point(inside, avoid, margin), 10)
        except Failure:
            raise Failure("no point away from the flakes")

    def _point(self, inside, avoid, margin):
        flakes = self.flakes()
        left = min(r[0] for r in inside)
        top = min(r[1] for r in inside)
        right = max(r[2] for r in inside)
        bottom = max(r[3] for r in inside)
        mx, my = (left + right) // 2, (top + bottom) // 2
        candidates = [(x, y) for l, t, r, b in inside for x in range(l, r) for y in range(t, b)]
        candidates.sort(key=lambda p: (p[0] - mx) ** 2 + (p[1] - my) ** 2)
        for x, y in candidates:
            if any(a[0] <= x < a[2] and a[1] <= y < a[3] for a in avoid):
                continue
            if all(x < f.x - margin or x >= f.x + f.width + margin or y < f.y - margin or
                   y >= f.y + f.height + margin for f in flakes):
                return x, y
        return None

    def menu_items(self, menu):
        items = {}
        for line in self.probe("menu", menu):
            x, y, w, h, _id, _kind, _checked, caption = line.split(None, 7)
            items[caption] = (int(x) + int(w) // 2, int(y) + int(h) // 2)
        return items

    def open_tree_menu(self, menu="mpop"):
        """The tree's menu (mpop2 while the toolbox is open), by a right press on the tree."""
        at = self.point(self.shape("frmTree"))
        self.input.click(*at, button="right")
        return at, wait_for(f"the tree's menu {menu}", lambda: self.window(menu))

    def choose(self, menu, caption):
        items = self.menu_items(menu)
        check(caption in items, f"no {caption} in {menu}: {sorted(items)}")
        self.input.click(*items[caption])

    # --- what the output shows ----------------------------------------------------------
    def tree_shown(self, name):
        """Whether the output shows the tree where XWayland has it (nine tenths of its shape
        not the window below)."""
        tree = self.shape("frmTree")
        shot = self.sway.screenshot(name)
        drawn = sum(shot.pixel(x, y) != BELOW for l, t, r, b in tree for x in range(l, r) for y in range(t, b))
        return drawn > sum((r - l) * (b - t) for l, t, r, b in tree) * 9 // 10

    def scene(self):
        """Every rectangle the program shows now (a flake's a little larger: it steps while
        the picture is taken)."""
        rects = []
        for w in self.windows():
            if not w.mapped or w.name in ("frmDummy", "frmMenu"):
                continue
            if w.name == "frmSNOW":
                rects.append((w.x - 2, w.y - 2, w.x + w.width + 2, w.y + w.height + 2))
            else:
                rects.extend(self.shape(w.name) if w.name.startswith("frm") else [(w.x, w.y, w.x + w.width,
                                                                                    w.y + w.height)])
        return rects

    def stray_pixels(self, name):
        """Pixels outside what the program shows (and the pointer) that are not the window
        below, in two pictures in a row: a flake that the compositor still shows where it
        was a step ago (behind what XWayland was told, on a loaded machine) is elsewhere
        in the second one; a window showing more than its shape is not."""
        found, kept = None, set()
        for picture in (name, name + "-again"):
            shot, stray = self._stray_pixels(picture)
            found = stray if found is None else [p for p in stray if p in kept]
            kept = set(found)
            if not found:
                break
        return shot, found

    def _stray_pixels(self, name):
        flakes = {f.id: f for f in self.flakes()}
        before = self.scene() + [self.input.cursor_box() or (0, 0, 0, 0)]
        shot = self.sway.screenshot(name)
        scene = before + self.scene()
        # A flake steps on while the picture is taken (on a loaded machine, several
        # times): the way it went between the two looks, when that is a short one.
        for f in self.flakes():
            a = flakes.get(f.id)
            if a and abs(a.x - f.x) + abs(a.y - f.y) <= 40:
                scene.append((min(a.x, f.x) - 2, min(a.y, f.y) - 2, max(a.x + a.width, f.x + f.width) + 2,
                              max(a.y + a.height, f.y + f.height) + 2))
        check((shot.width, shot.height) == OUTPUT, f"grim took {shot.width}x{shot.height}")
        stray = []
        for y in range(shot.height):
            row = [r for r in scene if r[1] <= y < r[3]]
            for x in range(shot.width):
                if shot.pixel(x, y) != BELOW and not any(r[0] <= x < r[2] for r in row):
                    stray.append((x, y))
        return shot, stray


# --- the cases ------------------------------------------------------------------------
def only_the_scene_shows(d):
    # At rest, and with the tree's menu open: the native window shows everywhere else.
    for name, prepare in (("at-rest", None), ("menu-open", d.open_tree_menu)):
        if prepare:
            prepare()
        shot, stray = d.stray_pixels(name)
        check(not stray, f"{name}: {len(stray)} pixels outside the scene are not the window below, first {stray[:5]}")
        tree = d.shape("frmTree")
        drawn = sum(shot.pixel(x, y) != BELOW for l, t, r, b in tree for x in range(l, r) for y in range(t, b))
        area = sum((r - l) * (b - t) for l, t, r, b in tree)
        check(drawn > area * 9 // 10, f"{name}: only {drawn} of the tree's {area} pixels show it")


def menu_opens_at_the_pointer_and_its_items_work(d):
    at, menu = d.open_tree_menu()
    check(menu.x in (at[0], at[0] - menu.width) and menu.y in (at[1], at[1] - menu.height),
          f"the menu at {menu.x},{menu.y} ({menu.width}x{menu.height}) has no corner at the pointer {at}")
    # バージョン情報: the version dialog, closed from the keyboard.
    d.choose("mpop", "バージョン情報")
    wait_for("the menu to close", lambda: not d.window("mpop"))
    wait_for("the version dialog", lambda: d.window("frm_Version"))
    d.input.key("Return")
    wait_for("the version dialog to close", lambda: not d.window("frm_Version"))
    # 終了: the program ends and its settings file holds where the tree stands.
    d.open_tree_menu()
    d.choose("mpop", "終了")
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
    d.open_tree_menu()
    d.below.reader.poll()
    menu = d.window("mpop")
    at = d.point([(100, 100, 400, 400)], avoid=[(menu.x, menu.y, menu.x + menu.width, menu.y + menu.height)])
    d.input.click(*at)
    try:
        wait_for("the menu to close", lambda: not d.window("mpop"), 10)
    except Failure:
        raise Failure(f"a press at {at} left the menu open; the window below logged {d.below.reader.poll()}")


def press_beside_the_tree_reaches_the_window_below(d):
    tree = d.window("frmTree")
    shape = d.shape("frmTree")
    box = [(tree.x, tree.y, tree.x + tree.width, tree.y + tree.height)]
    at = d.point(box, avoid=shape, margin=4)
    d.below.reader.poll()
    d.below.reader.lines.clear()
    d.input.click(*at)
    d.below.wait_line(f"the press at {at} beside the tree", lambda l: l == f"press 272 {at[0]} {at[1]}", 10)


def press_beside_the_tree_window_reaches_the_window_below(d):
    # The tree's form spans the output; its X window only its shape's box: a press just
    # outside that box, on every side the output leaves room for, is the window below's.
    tree = d.window("frmTree")
    check(tree.width < OUTPUT[0] // 4 and tree.height < OUTPUT[1] // 4,
          f"the tree's window is {tree.width}x{tree.height}, not its shape's box")
    l, t, r, b = tree.x, tree.y, tree.x + tree.width, tree.y + tree.height
    sides = {"left": (l - 24, t, l - 2, b), "right": (r + 2, t, r + 24, b), "above": (l, t - 24, r, t - 2)}
    for side, strip in sides.items():
        at = d.point([strip], margin=4)
        d.below.reader.poll()
        d.below.reader.lines.clear()
        d.input.click(*at)
        d.below.wait_line(f"the press at {at} {side} of the tree's window",
                          lambda line: line == f"press 272 {at[0]} {at[1]}", 10)


def close_a_menu(d):
    d.open_tree_menu()
    menu = d.window("mpop")
    d.input.click(*d.point([(100, 100, 400, 400)], avoid=[(menu.x, menu.y, menu.x + menu.width,
                                                               menu.y + menu.height)]))
    wait_for("the menu to close", lambda: not d.window("mpop"), 10)


def dragging_moves_the_tree(d):
    # The first thing done, after a menu, and once more: each drag moves the tree, which
    # then glides back down to where it rests.
    for before, dx in ((None, -300), (close_a_menu, 250), (None, -200)):
        if before:
            before(d)
        tree = d.window("frmTree")
        at = d.point(d.shape("frmTree"))
        to = (at[0] + dx, at[1] - 200)
        d.input.move(*at)
        d.input.do("down left")
        # The program has taken up the press when the snow goes (it pauses while the
        # tree moves) and, on XWayland, the tree's window spans the output (the pointer
        # stays on it).
        wait_for("the drag to begin", lambda: not d.flakes() and (lambda w: w and (w.width, w.height) == OUTPUT)(
            d.window("frmTree")))
        # That is XWayland's window; sway has the spread surface only once XWayland has
        # committed it, which may wait for a frame of the output's: two pictures make
        # sway draw two frames (a loaded machine moved the pointer onto the window below
        # before that, and the drag ended after a step).
        d.sway.screenshot(f"spread-{dx}-1")
        d.sway.screenshot(f"spread-{dx}-2")
        for k in range(1, 11):
            d.input.move(at[0] + (to[0] - at[0]) * k // 10, at[1] + (to[1] - at[1]) * k // 10)
            time.sleep(0.03)
        d.input.do("up left")
        want = (tree.x + dx, tree.y)
        try:
            wait_for("the tree", lambda: (lambda w: w and (w.x, w.y) == want)(d.window("frmTree")), 20)
        except Failure:
            w = d.window("frmTree")
            raise Failure(f"dragged from {at} to {to}, the tree stands at {w and (w.x, w.y)}, not {want}; "
                          f"the window below logged {d.below.reader.poll()}")
        check((tree.width, tree.height) == (d.window("frmTree").width, d.window("frmTree").height),
              f"after the drag the tree's window is not {tree.width}x{tree.height} again")
        # At rest the program shows the tree anew (a new surface): shown, it takes presses.
        d.input.move(8, 8)
        wait_for("the tree shown at rest", lambda: d.tree_shown(f"rest-{dx}"), 10)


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


def dragging_an_ornament_onto_the_tree(d):
    # The toolbox from the tree's menu (its first item), an ornament dragged from it onto
    # the tree, the toolbox closed from the menu (which saves): one ornament on the tree.
    d.open_tree_menu()
    d.input.key("Down", "Return")
    wait_for("the toolbox", lambda: d.window("frmBOX"), 10)
    wait_for("the menu to close", lambda: not d.window("mpop"), 10)
    d.input.move(8, 8)
    before = d.sway.screenshot("bare")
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
    tree = d.shape("frmTree")
    l, t = min(r[0] for r in tree), min(r[1] for r in tree)
    r, b = max(r[2] for r in tree), max(r[3] for r in tree)
    to = ((l + r) // 2, (t + b) // 2 + 8)
    d.input.move(*ornament)
    d.input.do("down left")
    # As for the tree: the lifted ornament's window spans the output on XWayland, and
    # sway has that surface after two frames of its own.
    wait_for("the ornament's window to span the output",
             lambda: any(w.mapped and (w.width, w.height) == OUTPUT for w in d.windows()))
    d.sway.screenshot("spread-1")
    d.sway.screenshot("spread-2")
    for k in range(1, 13):
        d.input.move(ornament[0] + (to[0] - ornament[0]) * k // 12, ornament[1] + (to[1] - ornament[1]) * k // 12)
        time.sleep(0.03)
    d.input.do("up left")
    d.input.move(8, 8)
    d.open_tree_menu("mpop2")
    d.choose("mpop2", "道具箱を閉じる")
    wait_for("the toolbox to close", lambda: not d.window("frmBOX"), 10)
    on_tree = lambda: sum(setting(d, f"Item{slot}", "INBOX") == "False" for slot in range(1, 33))
    try:
        wait_for("one ornament on the tree in the settings file", lambda: on_tree() == 1, 10)
    except Failure:
        raise Failure(f"dragged from {ornament} onto the tree, {on_tree()} ornaments are on it; "
                      f"the window below logged {d.below.reader.poll()}")


CASES = {
    "shows": only_the_scene_shows,
    "menu": menu_opens_at_the_pointer_and_its_items_work,
    "menu_closes": press_elsewhere_closes_the_menu,
    "click_through": press_beside_the_tree_reaches_the_window_below,
    "click_beside": press_beside_the_tree_window_reaches_the_window_below,
    "drag": dragging_moves_the_tree,
    "ornament": dragging_an_ornament_onto_the_tree,
}


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("case", choices=sorted(CASES))
    ap.add_argument("--program", required=True)
    ap.add_argument("--probe", required=True, help="x11_probe")
    ap.add_argument("--wlinput", required=True)
    ap.add_argument("--wlclient", required=True)
    ap.add_argument("--work", required=True)
    a = ap.parse_args()
    missing = swaytest.missing_tools()
    if missing:
        print("skipped: not installed:", " ".join(missing), "(make deps)")
        return swaytest.MISSING
    started = time.monotonic()
    d = Desktop(a, a.case)
    try:
        CASES[a.case](d)
    except Failure as e:
        print(f"FAILED ({a.case}): {e}\nlogs and pictures in {d.work}", file=sys.stderr)
        return 1
    finally:
        d.close()
    print(f"{a.case}: passed in {time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
