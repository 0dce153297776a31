#!/usr/bin/env python3
"""pinewick.exe under Wine costing nothing while nothing can be seen, following the
desktop's wish for less motion, and found again through its icon in the notification
area; one case per run. The scene has 12 lights on the tree and its 20 flakes.

  motion  the desktop's client-area animation turned off (SystemParametersInfo with
          SPIF_SENDCHANGE, as the control panel does): the lights stay lit and the
          snow stops; turned on again, both come back.
  lock    the session locked: the lights and the snow stop and the program sleeps
          (its wake-ups counted from /proc, against the scene shown); unlocked,
          they come back. NOTE(win32): Wine cannot lock a session, so the probe
          posts the program the WM_WTSSESSION_CHANGE that Windows sends.
  aside   stepped aside for another program's full-screen window, the program wakes
          only for Wine's 1 s full-screen poll.
  tray    the icon in Wine's notification area (its stand-alone tray window, there
          being no X tray on the test display): a right click opens the tree's menu
          at the pointer, バージョン情報 in it opens the version dialog; a left
          click brings the scene above another program's topmost window; with the
          toolbox open the icon's menu is the toolbox's and 終了;
          トレイにアイコンを表示 turned off takes the icon away and on brings it
          back; a new Explorer ("TaskbarCreated", the icon forgotten) gets it again;
          終了 in the icon's menu ends the program and the icon goes.

Wake-ups are voluntary context switches of the program's threads over --seconds
(printed; a figure of Wine's, not a speed).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from winetest import Failure, WineSession, by_class, check, ppm_pixels, run  # noqa: E402
from pinewick_e2e import load_pictures, read_ini  # noqa: E402
from desktop_e2e import FULL_SCREEN_CLOSE, Pinewick  # noqa: E402

# The lights of the bench's measured case: slots 20 to 31 on the tree.
LIGHTS_INI = "[ItemTree]\r\nTYPE=Tree\r\nFREE=OFF\r\n" + "".join(
    f"[Item{20 + i}]\r\nINBOX=False\r\nX={(8 + (i % 4) * 7) * 15}\r\nY={(28 + (i // 4) * 11) * 15}\r\n"
    for i in range(12))
# Longer than the longest blink period (600 ms) twice over.
STILL_SECONDS = 1.5


def switches(pid):
    """Voluntary context switches so far: (the main thread's, all threads')."""
    main = total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as f:
                text = f.read()
        except OSError:
            continue  # a thread that ended meanwhile
        n = int(re.search(r"^voluntary_ctxt_switches:\s+(\d+)", text, re.M).group(1))
        total += n
        if task == str(pid):
            main = n
    return main, total


def wakeups(pid, seconds):
    """Wake-ups a second over `seconds`: (the main thread's, all threads')."""
    before = switches(pid)
    time.sleep(seconds)
    after = switches(pid)
    return tuple((b - a) / seconds for a, b in zip(before, after))


class Scene:
    def __init__(self, s, a):
        self.s = s
        self.p = Pinewick(s, a.exe, load_pictures(a.source), ini=LIGHTS_INI.encode())
        self.pid = self.p.process.pid
        region = self.p.tree()["region"]
        self.box = (min(r[0] for r in region), min(r[1] for r in region),
                    max(r[2] for r in region), max(r[3] for r in region))
        self.shots = 0

    def flakes_shown(self):
        return sum(1 for f in self.p.windows("frmSNOW") if f["visible"])

    def tree_pixels(self):
        self.shots += 1
        shot = ppm_pixels(self.s.screenshot(f"tree_{self.shots}"))
        l, t, r, b = self.box
        return [shot(x, y) for y in range(t, b) for x in range(l, r)]

    def wait_moving(self, what):
        """The snow falls and the lights blink (the tree's pixels change)."""
        self.s.wait_for(f"the snow to fall ({what})", lambda: self.flakes_shown() > 0, timeout=30)
        first = self.tree_pixels()
        self.s.wait_for(f"the lights to blink ({what})", lambda: self.tree_pixels() != first, timeout=30,
                        interval=0.1)

    def wait_still(self, what):
        """No flake shows and the tree stays as it is over more than two blink periods."""
        self.s.wait_for(f"the snow to stop ({what})", lambda: self.flakes_shown() == 0, timeout=30)
        # The last tick may still be painting: the tree is taken once it has settled.
        first = self.tree_pixels()
        end = time.monotonic() + 30
        while True:
            time.sleep(STILL_SECONDS)
            now = self.tree_pixels()
            if now == first:
                return
            check(time.monotonic() < end, f"the lights keep changing ({what})")
            first = now


def motion_case(a):
    s = WineSession(a.wine_run, a.prefix, a.probe, a.work)
    try:
        check(s.probe("animation") == [{"set": 1, "read": 1, "animation": 1}],
              f"Wine keeps client-area animation on: {s.probe('animation')}")
        scene = Scene(s, a)
        scene.wait_moving("animation on")
        check(s.probe("animation", "0")[0]["animation"] == 0, "the probe turned client-area animation off")
        scene.wait_still("animation off")
        check(s.probe("animation", "1")[0]["animation"] == 1, "the probe turned client-area animation on")
        scene.wait_moving("animation on again")
        scene.p.exit()
    finally:
        s.close()


def lock_case(a):
    s = WineSession(a.wine_run, a.prefix, a.probe, a.work)
    try:
        scene = Scene(s, a)
        scene.wait_moving("shown")
        shown = wakeups(scene.pid, a.seconds)
        check(s.probe("session", "lock", "pinewick.exe") == [{"posted": 1}], "the lock is posted to the host")
        scene.wait_still("locked")
        locked = wakeups(scene.pid, a.seconds)
        print(f"wake-ups a second over {a.seconds} s, main thread / all threads: shown {shown[0]:.1f} / "
              f"{shown[1]:.1f}, locked {locked[0]:.1f} / {locked[1]:.1f}")
        # Locked, nothing is polled either: the system says when the lock ends.
        check(locked[0] <= 1.0, f"the locked program sleeps: {locked[0]:.1f} wake-ups a second")
        check(shown[0] > 10 * max(locked[0], 1.0), f"the shown scene wakes for its timers: {shown[0]:.1f} a second")
        check(s.probe("session", "unlock", "pinewick.exe") == [{"posted": 1}], "the unlock is posted to the host")
        scene.wait_moving("unlocked")
        scene.p.exit()
    finally:
        s.close()


def aside_case(a):
    s = WineSession(a.wine_run, a.prefix, a.probe, a.work)
    try:
        scene = Scene(s, a)
        scene.wait_moving("shown")
        shown = wakeups(scene.pid, a.seconds)
        full = s.start(a.fullscreen, stdout=subprocess.PIPE)
        s.wait_for("the scene to step aside", lambda: not any(w["visible"] for w in scene.p.windows("frmTree"))
                   and scene.flakes_shown() == 0, timeout=30)
        aside = wakeups(scene.pid, a.seconds)
        print(f"wake-ups a second over {a.seconds} s, main thread / all threads: shown {shown[0]:.1f} / "
              f"{shown[1]:.1f}, aside {aside[0]:.1f} / {aside[1]:.1f}")
        check(shown[0] > 5 * aside[0], f"the shown scene wakes for its timers: {shown[0]:.1f} a second")
        s.click(*FULL_SCREEN_CLOSE)
        full.wait(timeout=20)
        scene.wait_moving("back")
        scene.p.exit()
    finally:
        s.close()


def tray_window(s):
    trays = [w for w in s.windows("explorer.exe") if w["class"] == "__winex11_standalone_tray"]
    return trays[0] if trays else None


def tray_icon(s, name):
    """The middle of the program's icon in the tray window: the pixels that are not
    the window's face, in the rows that are mostly face (not the caption's)."""
    tray = s.wait_for("the notification area's window", lambda: (lambda t: t if t and t["visible"] else None)(
        tray_window(s)), timeout=30)
    l, t, r, b = tray["rect"]
    shot = ppm_pixels(s.screenshot(name))
    face = shot(l + (r - l) * 3 // 4, b - 6)
    points = []
    for y in range(t, b - 4):
        row = [(x, y) for x in range(l + 4, r - 4) if shot(x, y) != face]
        if len(row) < (r - l) // 2:
            points += row
    check(points, f"no icon in the notification area ({name}.png)")
    xs, ys = sorted(p[0] for p in points), sorted(p[1] for p in points)
    return xs[len(xs) // 2], ys[len(ys) // 2]


def tray_case(a):
    s = WineSession(a.wine_run, a.prefix, a.probe, a.work)
    try:
        scene = Scene(s, a)
        p = scene.p
        icon = tray_icon(s, "tray")

        # Right click: the tree's menu at the pointer; its version dialog.
        s.open_menu(lambda: s.click(*icon, 3), "pinewick.exe")
        menu = p.open_menus()[0]
        check(abs(menu["rect"][0] - icon[0]) <= 2 and abs(menu["rect"][1] - icon[1]) <= 2,
              f"the menu opens at the pointer {icon}: {menu['rect']}")
        _menus, places = s.menu_captions("tray_menu", ["飾り付け", "オプション", "バージョン情報", "終了"])
        s.click(*places["バージョン情報"])
        # Keys reach the dialog only once it is active (a loaded machine shows it first).
        s.wait_for("the version dialog, active", lambda: [w for w in p.windows("#32770") if w["visible"] and w["active"]],
                   60)
        s.xdotool("key", "Escape")
        s.wait_for("the dialog to close", lambda: not [w for w in p.windows("#32770") if w["visible"]])

        # Left click: the scene above another program's topmost window over the tree.
        l, t, r, b = scene.box
        other = s.start(a.fullscreen, "--box", str(l), str(t), str(r - l), str(b - t), stdout=subprocess.PIPE)
        covering = s.wait_for("the other topmost window", lambda: [w for w in s.windows("pwfullscreen.exe")
                                                                    if w["visible"] and w["class"] == "PwFullScreen"])
        check(covering[0]["z"] < p.tree()["z"], f"the other window is above the tree: {covering[0]['z']}, "
              f"{p.tree()['z']}")
        s.click(*icon, 1)

        def tree_on_top():
            other_z = [w["z"] for w in s.windows("pwfullscreen.exe") if w["class"] == "PwFullScreen"][0]
            return p.tree()["z"] < other_z
        s.wait_for("the tree above the other window", tree_on_top, timeout=15)
        check(not p.open_menus(), "a left click opens no menu")
        other.kill()

        # With the toolbox open: the toolbox's menu and the way out.
        p.open_toolbox()
        s.open_menu(lambda: s.click(*icon, 3), "pinewick.exe")
        s.menu_captions("tray_box_menu", ["かたづける", "道具箱を閉じる", "終了"])
        s.click(*FULL_SCREEN_CLOSE)  # outside the menu, as a user leaves it
        s.wait_for("the menu to close", lambda: not p.open_menus())
        p.close_toolbox()

        # The option takes the icon away and brings it back.
        p.choose("オプション", "トレイにアイコンを表示", shot="tray_off")
        s.wait_for("the icon to go", lambda: not (tray_window(s) or {}).get("visible"), timeout=15)
        p.choose("オプション", "トレイにアイコンを表示", shot="tray_on")
        icon = tray_icon(s, "tray_again")

        # A new Explorer knows no icons: the program adds its own again.
        check(s.probe("explorer", "pinewick.exe") == [{"forgotten": 1}], "the notification area forgot the icon")
        icon = tray_icon(s, "tray_new_explorer")

        # 終了 from the icon's menu: the program ends, saving, and its icon goes.
        s.open_menu(lambda: s.click(*icon, 3), "pinewick.exe")
        _menus, places = s.menu_captions("tray_exit", ["終了"])
        s.click(*places["終了"])
        code = p.process.wait(timeout=30)
        check(code == 0, f"the exit code: {code}")
        s.wait_for("the icon to go with the program", lambda: not (tray_window(s) or {}).get("visible"),
                   timeout=15)
        options = read_ini(p.ini).get("options", {})
        check(options.get("trayicon") == "ON", f"[Options] TrayIcon is kept on: {options}")
    finally:
        s.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("case", choices=["motion", "lock", "aside", "tray"])
    ap.add_argument("--wine-run", required=True)
    ap.add_argument("--prefix", required=True)
    ap.add_argument("--probe", required=True)
    ap.add_argument("--exe", required=True)
    ap.add_argument("--fullscreen", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--seconds", type=float, default=10.0)
    a = ap.parse_args()
    {"motion": motion_case, "lock": lock_case, "aside": aside_case, "tray": tray_case}[a.case](a)


if __name__ == "__main__":
    run(main)
