#!/usr/bin/env python3
"""pinewick.exe under Wine, as a user meets it on 24 December with no settings file:
the snowy tree on the bottom edge of the work area with its exact region, 20
flakes, the toolbox hidden; a right press opens the menu in Japanese; decorate
opens the toolbox beside the tree; an ornament dragged from the toolbox onto the
tree lands there; closing the toolbox and exiting write the settings file.
"""
import argparse
import configparser
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from winetest import SCREEN, WineSession, by_class, check, ppm_pixels, run  # noqa: E402

TREE_MENU = ["飾り付け", "配置Ｆｒｅｅ", "種類", "バージョン情報", "終了"]
BOX_MENU = ["かたづける", "道具箱を閉じる"]


def load_pictures(source):
    sys.path.insert(0, os.path.join(source, "tools"))
    import rgngen  # the build's own reader of the picture set and its region rule
    files, _icon = rgngen.find_pictures(os.path.join(source, "pictures"))

    def picture(index):
        w, h, px = rgngen.read_bmp(files[index], rgngen.REFERENCE[index]["size"])
        return w, h, px, rgngen.region_rects(w, h, px)
    return picture


def offset(rects, dx, dy):
    return [[l + dx, t + dy, r + dx, b + dy] for l, t, r, b in rects]


def read_ini(path):
    # Wine rewrites the file in its own layout: compare by section and key only.
    ini = configparser.ConfigParser(interpolation=None, strict=False)
    ini.optionxform = str.lower
    with open(path, encoding="latin-1") as f:
        ini.read_string(f.read())
    return {s.lower(): dict(ini[s]) for s in ini.sections()}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--wine-run", required=True)
    ap.add_argument("--prefix", required=True)
    ap.add_argument("--probe", required=True)
    ap.add_argument("--exe", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--work", required=True)
    a = ap.parse_args()
    picture = load_pictures(a.source)

    s = WineSession(a.wine_run, a.prefix, a.probe, a.work)
    try:
        # A folder of its own, with no settings file in it.
        folder = os.path.join(a.work, "app")
        os.makedirs(folder)
        exe = os.path.join(folder, "pinewick.exe")
        shutil.copy(a.exe, exe)
        ini_path = os.path.join(folder, "pinewick.ini")

        started = time.monotonic()
        program = s.start(exe, "1224")
        tree = s.wait_for("the tree window", lambda: [w for w in by_class(s.windows("pinewick.exe"), "frmTree")
                                                       if w["visible"] and w["region"]], timeout=60)[0]
        print(f"tree visible {time.monotonic() - started:.2f} s after the start")
        # Start-up ends with the toolbox composed, made topmost and hidden again.
        s.wait_for("the end of start-up", lambda: [w for w in by_class(s.windows("pinewick.exe"), "frmBOX")
                                                   if w["region"] and not w["visible"] and w["topmost"]])
        print(f"start-up done {time.monotonic() - started:.2f} s after the start")
        tree = by_class(s.windows("pinewick.exe"), "frmTree")[0]

        # The tree: a canvas at the origin, screen-wide and work-area high (no task
        # bar under Wine), shaped exactly as the snowy tree (28) standing 180 pixels
        # left of the right edge on the bottom of the work area.
        w, h, _px, rects = picture(28)
        scene_x = SCREEN[0] - w - 180
        scene_y = SCREEN[1] - h
        check(tree["rect"] == [0, 0, SCREEN[0], SCREEN[1]], f"the tree canvas: {tree['rect']}")
        check(tree["topmost"] and tree["toolwindow"], f"the tree is topmost and not in the task bar: {tree}")
        check(tree["region"] == offset(rects, scene_x, scene_y),
              f"the tree's region is picture 28's at ({scene_x}, {scene_y}): {tree['region'][:4]}...")
        wins = s.windows("pinewick.exe")
        flakes = by_class(wins, "frmSNOW")
        check(len(flakes) == 20, f"20 flake windows on 24 December, not {len(flakes)}")
        check(all(f["topmost"] and f["toolwindow"] for f in flakes), "flakes are topmost tool windows")
        box = by_class(wins, "frmBOX")
        check(len(box) == 1 and not box[0]["visible"], f"the toolbox is hidden after start-up: {box}")
        dummy = by_class(wins, "frmDummy")
        check(len(dummy) == 1 and not dummy[0]["visible"], f"the backdrop is hidden: {dummy}")
        check(not os.path.exists(ini_path), "nothing is written at start-up")
        s.screenshot("start")

        # A press inside the tree's shape: a point of its widest band.
        band = max(tree["region"], key=lambda r: r[2] - r[0])
        inside = ((band[0] + band[2]) // 2, (band[1] + band[3]) // 2)
        s.open_menu(lambda: s.click(*inside, 3), "pinewick.exe")
        _menus, places = s.menu_captions("tree_menu", TREE_MENU)
        check(not any(f["visible"] for f in by_class(s.windows("pinewick.exe"), "frmSNOW")),
              "the snow is paused while the menu is open")
        s.click(*places["飾り付け"])

        # Decorate: the toolbox opens above and left of the tree, touching its corner.
        bw, bh, panel, panel_rects = picture(33)
        box_x, box_y = scene_x - bw, scene_y - bh
        box = s.wait_for("the toolbox", lambda: [w for w in by_class(s.windows("pinewick.exe"), "frmBOX")
                                                 if w["visible"]])[0]
        check(box["rect"] == [0, 0, SCREEN[0], SCREEN[1]], f"the toolbox canvas: {box['rect']}")
        box_points = box["region"]
        px0, py0, px1, py1 = panel_rects[0]
        check([px0 + box_x, py0 + box_y, px1 + box_x, py1 + box_y] in box_points,
              f"the toolbox panel lies at ({box_x}, {box_y}): {box_points[:3]}")
        check(not any(f["visible"] for f in by_class(s.windows("pinewick.exe"), "frmSNOW")),
              "the snow stays paused while the toolbox is open")

        # An ornament in the toolbox: a pixel that differs from the bare panel.
        screen = ppm_pixels(s.screenshot("toolbox"))
        candidates = [(x, y) for y in range(py0 + 3, py1 - 3) for x in range(px0 + 3, px1 - 3)
                      if screen(box_x + x, box_y + y) != panel[y * bw + x]]
        check(candidates, "no ornament shows in the toolbox")
        # The middle of the largest blob of changed pixels: inside one ornament.
        gx, gy = sorted(candidates)[len(candidates) // 2]
        grab = (box_x + gx, box_y + gy)
        target = (scene_x + w // 2, scene_y + h // 2 + 8)
        before_tree = by_class(s.windows("pinewick.exe"), "frmTree")[0]["region"]
        s.drag(grab, target, steps=10)
        time.sleep(1.5)
        wins = s.windows("pinewick.exe")
        tree_after = by_class(wins, "frmTree")[0]
        check(tree_after["visible"] and tree_after["rect"] == [0, 0, SCREEN[0], SCREEN[1]],
              f"the tree is a full canvas again after the drop: {tree_after['rect']}")
        check(not by_class(wins, "frmDummy")[0]["visible"], "the backdrop is hidden after the drop")
        check(by_class(wins, "frmBOX")[0]["visible"], "the toolbox stays open after the drop")
        after = s.screenshot("dropped")
        after_px = ppm_pixels(after)
        changed = [(x, y) for (x, y) in [(scene_x + i, scene_y + j) for j in range(h) for i in range(w)]
                   if after_px(x, y) != screen(x, y)]
        check(changed or tree_after["region"] != before_tree, "the tree shows no new ornament after the drop")

        # Close the toolbox from the tree's menu: the snow falls again.
        s.open_menu(lambda: s.click(*inside, 3), "pinewick.exe")
        _menus, places = s.menu_captions("box_menu", BOX_MENU)
        s.click(*places["道具箱を閉じる"])
        s.wait_for("the toolbox to close", lambda: not by_class(s.windows("pinewick.exe"), "frmBOX")[0]["visible"])
        s.wait_for("the snow to fall again",
                   lambda: any(f["visible"] for f in by_class(s.windows("pinewick.exe"), "frmSNOW")))
        # The save goes out as the click's handling ends, just after the snow resumed.
        s.wait_for("closing the toolbox to write the settings file", lambda: os.path.exists(ini_path))

        # Exit from the tree's menu.
        s.open_menu(lambda: s.click(*inside, 3), "pinewick.exe")
        _menus, places = s.menu_captions("exit_menu", ["終了"])
        s.click(*places["終了"])
        code = program.wait(timeout=30)
        check(code == 0, f"the exit code: {code}")

        ini = read_ini(ini_path)
        tree_keys = ini.get("itemtree", {})
        want = {"type": "Tree", "x": str(scene_x * 15), "y": str(scene_y * 15), "free": "OFF", "inbox": "False"}
        for key, value in want.items():
            check(tree_keys.get(key) == value, f"[ItemTree] {key} = {tree_keys.get(key)!r}, expected {value!r}")
        slots = [ini.get(f"item{i}", {}) for i in range(1, 33)]
        check(all(set(("inbox", "type", "x", "y")) <= set(slot) for slot in slots),
              "every [ItemN] holds INBOX, Type, X and Y")
        on_tree = [i for i, slot in enumerate(slots) if slot["inbox"] == "False"]
        check(on_tree == [31], f"the dragged ornament is the one on the tree and moved to slot 31: {on_tree}")
        ox, oy = int(slots[31]["x"]), int(slots[31]["y"])
        check(ox % 15 == 0 and oy % 15 == 0, "offsets are whole pixels in twips")
        check(-300 <= ox <= w * 15 and -300 <= oy <= h * 15, f"the ornament lies on the tree: ({ox}, {oy})")
        check(all(slot["inbox"] == "True" for slot in slots[:31]), "the other ornaments stay in the toolbox")
        default = "0001020304050607080910111213141516171819212325192123251921232529"
        types = sorted(int(slot["type"]) for slot in slots)
        check(types == sorted(int(default[2 * i:2 * i + 2]) for i in range(32)),
              f"the ornaments are the default set, reordered: {types}")
    finally:
        s.close()


if __name__ == "__main__":
    run(main)
