#!/usr/bin/env python3
"""pinewick.exe on today's desktops under Wine, one case per run:

  scale       at 192 dpi the tree, its flakes and the toolbox are k = 2 times their
              pictures, every picture pixel a 2 x 2 block of exactly its colour, the
              tree resting on the bottom edge; the menus and the version dialog at
              that DPI; the size chosen in the options submenu (1x, then 3x) applies
              at once, rests on the same edge and is saved.
  fullscreen  another program's full-screen window, there before the start or
              coming later, hides the tree and its flakes, and closing it brings
              them back unchanged, the tree resting on a panel (the root's
              _NET_WORKAREA); with hiding turned off in the options the scene
              stays above it.
  screen      in a Wine virtual desktop, a change of resolution (ChangeDisplaySettings)
              moves the scene onto the new resting line, inside the smaller screen,
              and back.
  rest        at 288 dpi (k = 3) on a screen of 740 rows, which k does not divide,
              the tree's picture rests on the screen's last row, not above it.
  sizes       at 192 dpi, choosing 1x keeps the tree's middle on its device column
              and on the bottom edge; choosing 自動 again gives its very place back.
  monitors    a primary monitor with another left of and above it (negative
              coordinates on Windows): a first start rests on the primary monitor,
              the canvas covering both; a place saved on the other monitor is kept
              there, with its flakes and the tree's menu, and saved again unchanged.

Screenshots stay in the work folder (scale_k1.png, scale_k2.png, scale_k3.png, ...).
"""
import argparse
import math
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from winetest import SCREEN, Failure, WineSession, by_class, check, ppm_pixels, run  # noqa: E402
from pinewick_e2e import load_pictures, offset, read_ini  # noqa: E402

SNOWY_TREE, TOOLBOX = 28, 33
FULL_SCREEN_COLOUR = 0x202020  # pwfullscreen's
# Where a click closes pwfullscreen: clear of the scene, and of the top-left corner
# where Wine shows its notification area's window (the program's icon is in it).
FULL_SCREEN_CLOSE = (SCREEN[0] // 2, 200)


def scaled(rects, k):
    return [[l * k, t * k, r * k, b * k] for l, t, r, b in rects]


class Pinewick:
    """The program in a session: started in a folder of its own, looked at through the probe."""

    def __init__(self, session, exe, picture, aside=False, folder="app", ini=None, installed=False):
        self.s = session
        self.picture = picture
        folder = os.path.join(session.work, folder)
        os.makedirs(folder)
        self.exe = os.path.join(folder, "pinewick.exe")
        shutil.copy(exe, self.exe)
        self.ini = os.path.join(folder, "pinewick.ini")
        if ini is not None:
            with open(self.ini, "wb") as f:
                f.write(ini)
        if installed:
            # As an installer marks the copy it puts in place.
            open(os.path.join(folder, "pinewick.installed"), "wb").close()
        self.process = session.start(self.exe, "1224")
        # Start-up makes the tree and ends with the toolbox composed, made topmost and
        # hidden again.
        self.s.wait_for("the tree window", lambda: [w for w in self.windows("frmTree") if w["region"]], timeout=60)
        # Started aside, nothing is shown, so nothing is made topmost yet.
        self.s.wait_for("the end of start-up", lambda: [w for w in self.windows("frmBOX")
                                                        if w["region"] and not w["visible"] and
                                                        (w["topmost"] or aside)])

    def windows(self, name=None):
        wins = self.s.windows("pinewick.exe")
        return by_class(wins, name) if name else wins

    def visible_tree(self):
        return [w for w in self.windows("frmTree") if w["visible"] and w["region"]]

    def tree(self):
        return self.windows("frmTree")[0]

    def tree_region(self, x, y, k):
        """The snowy tree's region with its top-left at design pixel (x, y), at scale k."""
        return offset(scaled(self.picture(SNOWY_TREE)[3], k), x * k, y * k)

    def wait_tree_at(self, x, y, k, what):
        want = self.tree_region(x, y, k)
        return self.s.wait_for(what, lambda: [w for w in self.windows("frmTree")
                                              if w["visible"] and w["region"] == want])[0]

    def press_tree(self, button):
        band = max(self.tree()["region"], key=lambda r: r[2] - r[0])
        self.s.click((band[0] + band[2]) // 2, (band[1] + band[3]) // 2, button)
        time.sleep(0.6)

    def open_menus(self):
        return self.s.open_menus("pinewick.exe")

    def open_menu(self):
        return self.s.open_menu(lambda: self.press_tree(3), "pinewick.exe")

    def choose(self, *path, shot="menu"):
        """Opens the tree's menu and follows captions through submenus, clicking the last."""
        self.open_menu()
        held = (2, 2)
        for i, caption in enumerate(path):
            self.s.wait_for(f"menu {i + 1} open", lambda: len(self.open_menus()) > i)
            _menus, places = self.s.menu_captions(f"{shot}_{i}", [caption], hold_pointer_at=held)
            if i + 1 < len(path):
                held = places[caption]
                self.s.xdotool("mousemove", *held)
                time.sleep(0.5)
            else:
                self.s.click(*places[caption])

    def open_toolbox(self):
        self.choose("飾り付け", shot="decorate")
        return self.s.wait_for("the toolbox", lambda: [w for w in self.windows("frmBOX") if w["visible"]])[0]

    def close_toolbox(self):
        self.choose("道具箱を閉じる", shot="close_box")
        self.s.wait_for("the toolbox to close", lambda: not self.windows("frmBOX")[0]["visible"])

    def exit(self):
        self.choose("終了", shot="exit")
        code = self.process.wait(timeout=30)
        check(code == 0, f"the exit code: {code}")


def check_blocks(shot, region, k, origin=(0, 0), want=None):
    """The device pixels of the region that are not their k x k block's colour (every
    block starts on a multiple of k); with want(x, y) given, also those not the
    picture's pixel (x, y), the picture's top-left corner at device pixel `origin`."""
    wrong = []
    for l, t, r, b in region:
        for y in range(t, b):
            for x in range(l, r):
                colour = shot(x, y)
                if colour != shot(x - x % k, y - y % k) or (
                        want and colour != want((x - origin[0]) // k, (y - origin[1]) // k)):
                    wrong.append((x, y))
    return wrong


def scale_case(a, picture):
    k = 2
    s = WineSession(a.wine_run, a.prefix, a.probe, a.work, dpi=192)
    try:
        monitors = s.probe("monitors")
        check(monitors and monitors[0]["dpi"] == 192, f"Wine gives the monitor 192 dpi: {monitors}")
        p = Pinewick(s, a.exe, picture)
        tw, th, tree_px, tree_rects = picture(SNOWY_TREE)
        design = (SCREEN[0] // k, SCREEN[1] // k)
        x, y = design[0] - tw - 180, design[1] - th
        tree = p.wait_tree_at(x, y, k, "the tree twice its picture's size on the bottom edge")
        check(tree["rect"] == [0, 0, SCREEN[0], SCREEN[1]], f"the tree's canvas covers the screen: {tree['rect']}")
        # The picture's bottom row on the screen's last one (its lowest rows may be see-through).
        check((y + th) * k == SCREEN[1], "the tree's picture rests on the screen's bottom edge")
        flakes = p.windows("frmSNOW")
        check(len(flakes) == 20, f"20 flakes, not {len(flakes)}")
        odd = [f["rect"] for f in flakes if any(v % k for v in f["rect"])]
        check(not odd, f"every flake is whole 2 x 2 blocks: {odd}")

        # The menus at 192 dpi: the system's size, Japanese glyphs drawn.
        p.open_menu()
        s.menu_captions("menu_192dpi", ["飾り付け", "オプション", "バージョン情報", "終了"])
        s.xdotool("key", "Escape")
        time.sleep(0.5)

        # The toolbox open: the snow paused, the tree bare, every pixel a block of its own.
        first_x, first_k = x, k
        for k, choice in [(2, None), (1, "1倍"), (3, "3倍")]:
            if choice:
                p.choose("オプション", "大きさ", choice, shot=f"size_{k}")
                design = (SCREEN[0] // k, SCREEN[1] // k)
                # The tree's middle stays on its device column as far as the screen allows,
                # and it rests on the new bottom line.
                middle = (first_x + tw / 2) * first_k
                x = min(max(0, math.floor(middle / k - tw / 2 + 0.5)), design[0] - tw)
                y = design[1] - th
                p.wait_tree_at(x, y, k, f"the tree at {k}x on the bottom edge")
            box = p.open_toolbox()
            bw, bh, _panel, box_rects = picture(TOOLBOX)
            bl, bt = box["region"][0][0] - box_rects[0][0] * k, box["region"][0][1] - box_rects[0][1] * k
            check(bl % k == 0 and bt % k == 0 and box["region"] == offset(scaled(box_rects, k), bl, bt),
                  f"the toolbox's shape is its picture's at {k}x: {box['region'][:3]}")
            time.sleep(0.5)
            shot = ppm_pixels(s.screenshot(f"scale_k{k}"))
            region = p.tree_region(x, y, k)
            wrong = check_blocks(shot, region, k, (x * k, y * k), lambda px, py: tree_px[py * tw + px])
            check(not wrong, f"at {k}x {len(wrong)} tree pixels are not the picture's, e.g. {wrong[:5]}")
            wrong = check_blocks(shot, box["region"], k)
            check(not wrong, f"at {k}x {len(wrong)} toolbox pixels are not whole blocks, e.g. {wrong[:5]}")
            p.close_toolbox()

        # The version dialog at 192 dpi: its designed twips at that DPI, twice the 96-dpi size.
        p.choose("バージョン情報", shot="version")
        dlg = s.wait_for("the version dialog", lambda: [w for w in p.windows("#32770") if w["visible"]])[0]
        l, t, r, b = dlg["rect"]
        check(r - l >= 2 * 3945 // 15 and b - t >= 2 * 1125 // 15, f"the dialog is drawn at 192 dpi: {dlg['rect']}")
        check(abs((l + r) - SCREEN[0]) <= 1 and abs((t + b) - SCREEN[1]) <= 1, f"the dialog is centred: {dlg['rect']}")
        s.screenshot("version_192dpi")
        s.xdotool("key", "Escape")
        s.wait_for("the dialog to close", lambda: not [w for w in p.windows("#32770") if w["visible"]])

        p.exit()
        options = read_ini(p.ini).get("options", {})
        check(options.get("scale") == "3", f"[Options] Scale is the size chosen last: {options}")
    finally:
        s.close()


def fullscreen_case(a, picture):
    work_bottom = SCREEN[1] - 30
    s = WineSession(a.wine_run, a.prefix, a.probe, a.work, work_area=(0, 0, SCREEN[0], work_bottom))
    try:
        monitors = s.probe("monitors")
        check(monitors and monitors[0]["work"] == [0, 0, SCREEN[0], work_bottom],
              f"Wine reads the panel's work area: {monitors}")
        # A full-screen window there before the program starts: the scene starts aside.
        full = s.start(a.fullscreen, stdout=subprocess.PIPE)
        s.wait_for("the full-screen window", lambda: [w for w in s.windows("pwfullscreen.exe")
                                                      if w["visible"] and w["class"] == "PwFullScreen"])
        p = Pinewick(s, a.exe, picture, aside=True)
        tw, th, _px, _rects = picture(SNOWY_TREE)
        x, y = SCREEN[0] - tw - 180, work_bottom - th

        def scene_hidden():
            wins = p.windows()
            return (not any(w["visible"] for w in by_class(wins, "frmTree")) and
                    not any(w["visible"] for w in by_class(wins, "frmSNOW")))

        def scene_back():
            wins = p.windows()
            trees = [w for w in by_class(wins, "frmTree") if w["visible"]]
            return trees and trees[0]["region"] == tree["region"] and any(
                w["visible"] for w in by_class(wins, "frmSNOW"))

        s.wait_for("the scene to start aside", scene_hidden, timeout=15)
        s.click(*FULL_SCREEN_CLOSE)  # closes it
        full.wait(timeout=20)
        tree = p.wait_tree_at(x, y, 1, "the tree resting on the panel")
        s.wait_for("the scene to come back", scene_back, timeout=15)
        check(p.tree()["topmost"] and all(f["topmost"] for f in p.windows("frmSNOW")),
              "the scene comes back always on top")
        s.screenshot("panel")

        full = s.start(a.fullscreen, stdout=subprocess.PIPE)
        started = time.monotonic()
        s.wait_for("the scene to step aside", scene_hidden, timeout=15)
        print(f"hidden {time.monotonic() - started:.2f} s after the full-screen window opened")
        time.sleep(2)  # the snow's ticks go on meanwhile: nothing of the scene shows itself again
        check(scene_hidden(), "the scene stays hidden while the full-screen window is there")
        shot = ppm_pixels(s.screenshot("fullscreen_hidden"))
        shown = [(px, py) for l, t, r, b in tree["region"] for py in range(t, b) for px in range(l, r)
                 if shot(px, py) != FULL_SCREEN_COLOUR]
        check(not shown, f"{len(shown)} pixels of the tree show over the full-screen window")
        s.click(*FULL_SCREEN_CLOSE)  # closes it
        full.wait(timeout=20)
        started = time.monotonic()
        s.wait_for("the scene to come back", scene_back, timeout=15)
        print(f"back {time.monotonic() - started:.2f} s after it closed")
        s.screenshot("fullscreen_closed")

        # Kept on top by choice: the scene stays shown, above the full-screen window in
        # the system's z-order.
        p.choose("オプション", "全画面表示中は隠す", shot="keep_on_top")
        time.sleep(0.5)
        full = s.start(a.fullscreen, stdout=subprocess.PIPE)
        window = s.wait_for("the full-screen window", lambda: [w for w in s.windows("pwfullscreen.exe")
                                                               if w["visible"] and w["class"] == "PwFullScreen"])[0]
        time.sleep(3)  # three polls
        check(scene_back(), "with hiding turned off the scene stays on the screen")
        check(p.tree()["z"] < window["z"], "the topmost tree is above the full-screen window")
        shot = ppm_pixels(s.screenshot("fullscreen_on_top"))
        covered = [(px, py) for l, t, r, b in tree["region"] for py in range(t, b) for px in range(l, r)
                   if shot(px, py) == FULL_SCREEN_COLOUR]
        # NOTE(win32): Wine without a window manager stacks the X window of another
        # process's newly shown window above ours, whatever the z-order says.
        print(f"{len(covered)} of the tree's pixels are drawn under the full-screen window")
        s.click(*FULL_SCREEN_CLOSE)
        full.wait(timeout=20)
        p.exit()
        options = read_ini(p.ini).get("options", {})
        check(options.get("hideinfullscreen") == "OFF", f"[Options] HideInFullScreen is saved: {options}")
    finally:
        s.close()


def screen_case(a, picture):
    s = WineSession(a.wine_run, a.prefix, a.probe, a.work, desktop=SCREEN)
    try:
        # NOTE(win32): Wine's virtual desktop shows its task bar only while it holds a
        # notification icon, and a running program then keeps the work area of the mode
        # it first saw across later changes: the resting line here is the screen's edge.
        p = Pinewick(s, a.exe, picture, ini=b"[Options]\r\nTrayIcon=OFF\r\n")
        tw, th, _px, _rects = picture(SNOWY_TREE)
        x, y = SCREEN[0] - tw - 180, SCREEN[1] - th
        p.wait_tree_at(x, y, 1, "the tree on the bottom edge")
        for size in [(800, 600), SCREEN]:
            out = s.probe("setmode", *map(str, size))
            check(out and out[0]["result"] == 0 and [out[0]["width"], out[0]["height"]] == list(size),
                  f"Wine's virtual desktop changes to {size}: {out}")
            # Moved just inside the screen if it no longer fits, onto the new resting line.
            x = min(x, size[0] - tw)
            y = size[1] - th
            tree = p.wait_tree_at(x, y, 1, f"the tree on the bottom edge of {size[0]} x {size[1]}")
            check(tree["rect"] == [0, 0, size[0], size[1]], f"the tree's canvas follows the screen: {tree['rect']}")

            def flakes_inside():
                flakes = [f["rect"] for f in p.windows("frmSNOW") if f["visible"]]
                # The snow falls 6 pixels to either side of the scene, which may stand
                # against the screen's right edge after the change.
                return flakes and all(r[0] < size[0] + 6 and r[1] < size[1] for r in flakes)
            s.wait_for(f"the flakes inside {size[0]} x {size[1]}", flakes_inside, timeout=20)
            s.screenshot(f"screen_{size[0]}x{size[1]}")
        p.exit()
    finally:
        s.close()


def tree_place(tree, picture, k):
    """The device rectangle of the tree's picture (its see-through rows too): from the
    window's place, and its shape's offset from the picture's own region."""
    tw, th, _px, rects = picture(SNOWY_TREE)
    dx = tree["region"][0][0] - rects[0][0] * k
    dy = tree["region"][0][1] - rects[0][1] * k
    check(tree["region"] == offset(scaled(rects, k), dx, dy), f"the tree's shape is its picture's at {k}x")
    left, top = tree["rect"][0] + dx, tree["rect"][1] + dy
    return (left, top, left + tw * k, top + th * k)


def rest_case(a, picture):
    size = (1024, 740)
    s = WineSession(a.wine_run, a.prefix, a.probe, a.work, dpi=288, desktop=size)
    try:
        monitors = s.probe("monitors")
        check(monitors and monitors[0]["dpi"] == 288 and monitors[0]["work"][3] == size[1],
              f"Wine gives the monitor 288 dpi and {size[1]} rows: {monitors}")
        p = Pinewick(s, a.exe, picture)
        tree = s.wait_for("the tree", p.visible_tree)[0]
        place = tree_place(tree, picture, 3)
        s.screenshot("rest_k3")
        print(f"the tree's picture at 3x on {size[1]} rows: {place}")
        check(place[3] == size[1], f"the tree's picture rests on the screen's edge, row {size[1]}: {place}")
        p.exit()
    finally:
        s.close()


def sizes_case(a, picture):
    s = WineSession(a.wine_run, a.prefix, a.probe, a.work, dpi=192)
    try:
        p = Pinewick(s, a.exe, picture)
        start = s.wait_for("the tree", p.visible_tree)[0]
        first = tree_place(start, picture, 2)
        middle = (first[0] + first[2]) / 2
        p.choose("オプション", "大きさ", "1倍", shot="size_1")
        one = tree_place(s.wait_for("the tree at 1x", lambda: [t for t in p.visible_tree()
                                                             if t["region"] != start["region"]])[0], picture, 1)
        print(f"the tree's picture at 2x: {first}, at 1x: {one}")
        check(abs((one[0] + one[2]) / 2 - middle) <= 1, f"1x keeps the tree's middle on column {middle}: {one}")
        check(one[3] == SCREEN[1], f"and on the bottom edge: {one}")
        p.choose("オプション", "大きさ", "自動", shot="size_auto")
        s.wait_for("the tree back at 2x, where it was", lambda: [t for t in p.visible_tree()
                                                                 if t["region"] == start["region"]], timeout=30)
        p.exit()
        # And that place is what was saved.
        p.process = s.start(p.exe, "1224")
        s.wait_for("the saved place", lambda: [t for t in p.visible_tree() if t["region"] == start["region"]],
                   timeout=60)
        p.exit()
    finally:
        s.close()


# X's coordinates, the primary first: Windows puts its top-left at (0,0) and the
# other monitor at -1280,-200; the program's (0,0) is the virtual screen's top-left,
# which is X's (0,0) too, so the canvas's window-relative pixels are X's screen pixels.
MONITORS = [(1920, 1080, 1280, 200), (1280, 1024, 0, 0)]
VIRTUAL = [-1280, -200, 1920, 1080]
LEFT = [-1280, -200, 0, 824]


def with_place(ini, x, y):
    """The settings file's text with the tree's saved place (twips) changed."""
    out, section = [], None
    for line in ini.decode("latin-1").splitlines():
        if line.strip().startswith("["):
            section = line.strip().lower()
        elif section == "[itemtree]" and line.split("=")[0].strip().lower() in ("x", "y"):
            key = line.split("=")[0].strip()
            line = f"{key}={x if key.lower() == 'x' else y}"
        out.append(line)
    return ("\r\n".join(out) + "\r\n").encode("latin-1")


def monitors_case(a, picture):
    s = WineSession(a.wine_run, a.prefix, a.probe, a.work, monitors=MONITORS)
    try:
        monitors = sorted(s.probe("monitors"), key=lambda m: not m["primary"])
        check([m["monitor"] for m in monitors] == [[0, 0, 1920, 1080], LEFT],
              f"Wine gives a monitor left of and above the primary one: {monitors}")
        tw, th, _px, _rects = picture(SNOWY_TREE)
        p = Pinewick(s, a.exe, picture)
        # The first start: the default place on the primary monitor, in the program's pixels.
        x, y = 3200 - tw - 180, 1280 - th
        tree = p.wait_tree_at(x, y, 1, "the tree on the primary monitor's bottom edge")
        check(tree["rect"] == VIRTUAL, f"the tree's canvas covers every monitor: {tree['rect']}")
        s.screenshot("monitors_primary")
        p.exit()
        saved = read_ini(p.ini)["itemtree"]
        check((saved.get("x"), saved.get("y")) == (str(x * 15), str(y * 15)), f"the first place is saved: {saved}")
        with open(p.ini, "rb") as f:
            ini = f.read()

        # Saved on the other monitor, resting on its bottom edge: it stands there again.
        x, y = 200, 1024 - th
        p = Pinewick(s, a.exe, picture, folder="app_left", ini=with_place(ini, x * 15, y * 15))
        tree = p.wait_tree_at(x, y, 1, "the tree on the left monitor's bottom edge")
        check(tree["rect"] == VIRTUAL, f"the tree's canvas covers every monitor: {tree['rect']}")

        def flakes_on_left():
            flakes = [f["rect"] for f in p.windows("frmSNOW") if f["visible"]]
            return flakes and all(LEFT[0] <= r[0] and r[2] <= LEFT[2] and LEFT[1] <= r[1] and r[3] <= LEFT[3]
                                  for r in flakes)
        s.wait_for("the flakes over the left monitor", flakes_on_left, timeout=20)
        s.screenshot("monitors_left")
        menus = p.open_menu()
        check(all(m["rect"][0] < 0 for m in menus), f"the tree's menu opens on the left monitor: {menus}")
        s.xdotool("key", "Escape")
        s.wait_for("the menu to close", lambda: not p.open_menus(), timeout=10)
        p.exit()
        saved = read_ini(p.ini)["itemtree"]
        check((saved.get("x"), saved.get("y")) == (str(x * 15), str(y * 15)),
              f"the place on the left monitor is saved unchanged: {saved}")
    finally:
        s.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("case", choices=["scale", "fullscreen", "screen", "monitors", "rest", "sizes"])
    ap.add_argument("--wine-run", required=True)
    ap.add_argument("--prefix", required=True)
    ap.add_argument("--probe", required=True)
    ap.add_argument("--exe", required=True)
    ap.add_argument("--fullscreen", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--work", required=True)
    a = ap.parse_args()
    picture = load_pictures(a.source)
    {"scale": scale_case, "fullscreen": fullscreen_case, "screen": screen_case,
     "monitors": monitors_case, "rest": rest_case, "sizes": sizes_case}[a.case](a, picture)


if __name__ == "__main__":
    run(main)
