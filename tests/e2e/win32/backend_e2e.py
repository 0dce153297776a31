#!/usr/bin/env python3
"""The Win32 backend alone under Wine, driven through pwdemo (see demo.cpp):
window classes, places, regions and pixels; presses inside and outside a shape;
the pop-up menu with its submenu and the returned choice; the caption drag and the
drag-full-windows setting put back; the Yes/No question; the version dialog; exit.
"""
import argparse
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from winetest import WineSession, Failure, by_class, check, ppm_pixels, run  # noqa: E402


class Output:
    """The demo's standard output, line by line, as it comes."""

    def __init__(self, process):
        self.lines = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, args=(process,), daemon=True).start()

    def _read(self, process):
        for line in process.stdout:
            with self.lock:
                self.lines.append(line.rstrip("\n"))

    def since(self, start):
        with self.lock:
            return self.lines[start:]

    def mark(self):
        with self.lock:
            return len(self.lines)

    # Wine on a loaded machine (the whole suite runs in parallel) can take many
    # seconds for one step; the waits end as soon as the line comes.
    def wait(self, session, start, prefix, timeout=90):
        def look():
            for line in self.since(start):
                if line.startswith(prefix):
                    return line
            return None
        return session.wait_for(f"the demo to print {prefix!r} (it printed {self.since(start)})", look, timeout)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--wine-run", required=True)
    ap.add_argument("--prefix", required=True)
    ap.add_argument("--probe", required=True)
    ap.add_argument("--demo", required=True)
    ap.add_argument("--work", required=True)
    a = ap.parse_args()

    s = WineSession(a.wine_run, a.prefix, a.probe, a.work)
    try:
        demo = s.start(a.demo, "1224", "x", stdout=subprocess.PIPE)
        out = Output(demo)
        out.wait(s, 0, "ready", timeout=120)
        facts = out.since(0)
        check("screen 1024 768 work 768 tpp 15 15" in facts, f"screen facts: {facts}")
        exe = [line for line in facts if line.startswith("exe ")][0]
        check(exe.endswith("| pwdemo | args 1224 x"), f"exe name and arguments: {exe}")
        check("shape 1" in facts, "setWindowShape reported a failure")

        wins = s.windows("pwdemo.exe")
        canvas = by_class(wins, "frmDemo")
        check(len(canvas) == 1, f"one frmDemo window: {wins}")
        c = canvas[0]
        check(c["rect"] == [100, 100, 300, 250], f"frmDemo's rectangle: {c['rect']}")
        check(c["visible"] and c["topmost"] and c["toolwindow"], f"frmDemo shown, topmost, a tool window: {c}")
        check(c["region"] == [[0, 0, 200, 50], [50, 50, 150, 150]], f"frmDemo's region: {c['region']}")
        hidden = by_class(wins, "frmHidden") + by_class(wins, "frmMenu")
        check(len(hidden) == 2 and not any(w["visible"] for w in hidden),
              f"hidden-kind windows stay hidden, also after show and makeTopmost: {hidden}")
        flake = by_class(wins, "frmSNOW")
        check(len(flake) == 1 and flake[0]["visible"] and flake[0]["topmost"], f"the flake: {flake}")
        fr = flake[0]["rect"]
        check(fr[2] - fr[0] == 4 and fr[3] - fr[1] == 4, f"the flake is 4 x 4: {fr}")
        moved = s.wait_for("the flake's timer to move it",
                           lambda: [w for w in by_class(s.windows("pwdemo.exe"), "frmSNOW")
                                    if w["rect"][0] != fr[0]])
        check(moved, "the flake moves")

        # Pixels: the image inside its content box, the background colour outside it,
        # and nothing of the window outside its shape; a changed rectangle drawn where
        # it lies in the content box.
        out.wait(s, 0, "patched")

        def patched_screen():
            pixels = ppm_pixels(s.screenshot("demo"))
            return pixels if pixels(165, 125) == 0xFFFF00 else None

        demo_screen = s.wait_for("the changed rectangle on the screen", patched_screen)
        for (x, y), want, what in [((150, 120), 0xFF0000, "image, upper bar"),
                                   ((160, 120), 0xFFFF00, "changed rectangle, its top-left"),
                                   ((169, 129), 0xFFFF00, "changed rectangle, its bottom-right"),
                                   ((159, 125), 0xFF0000, "image left of the changed rectangle"),
                                   ((170, 125), 0xFF0000, "image right of the changed rectangle"),
                                   ((165, 130), 0xFF0000, "image below the changed rectangle"),
                                   ((200, 200), 0x00C000, "image, stem"),
                                   ((105, 120), 0x0000FF, "background colour left of the content box"),
                                   ((295, 140), 0x0000FF, "background colour right of the content box"),
                                   ((110, 200), 0x000000, "desktop outside the shape"),
                                   ((290, 240), 0x000000, "desktop outside the shape")]:
            got = demo_screen(x, y)
            check(got == want, f"pixel ({x}, {y}), {what}: {got:06x}, expected {want:06x}")
        # The flake is filled with its background colour (it moves: look along its row).
        row = s.screenshot("flake")
        flake_row = ppm_pixels(row)
        check(any(flake_row(x, 12) == 0xFFFFFF for x in range(0, 620)), "no white flake on its row")

        # A press outside the shape reaches the desktop, not the window.
        mark = out.mark()
        s.click(110, 200, 3)
        time.sleep(1.0)
        check(not any(line.startswith("press") for line in out.since(mark)),
              f"a press outside the shape reached the window: {out.since(mark)}")

        # The menu: captions in Japanese, the chosen id returned, nothing run inside.
        mark = out.mark()
        s.click(200, 120, 3)
        out.wait(s, mark, "press frmDemo 2 200 120")
        captions = ["飾り付け", "配置Ｆｒｅｅ", "種類", "バージョン情報", "終了"]
        menus, places = s.menu_captions("demo_menu", captions)
        check(len(menus) == 1 and menus[0][:2] == [200, 120], f"the menu opens at the pointer: {menus}")
        s.click(*places["配置Ｆｒｅｅ"])
        check(out.wait(s, mark, "menu ").startswith("menu 2 "), "the checked item's id comes back")

        # The submenu.
        mark = out.mark()
        s.click(200, 120, 3)
        out.wait(s, mark, "press frmDemo 2")
        _, places = s.menu_captions("demo_menu2", ["種類"])
        s.xdotool("mousemove", *places["種類"])
        time.sleep(0.8)
        menus, sub = s.menu_captions("demo_submenu", ["ツリー", "リース"], hold_pointer_at=places["種類"])
        check(len(menus) == 2, f"the submenu is open: {menus}")
        s.click(*sub["リース"])
        check(out.wait(s, mark, "menu ").startswith("menu 4 "), "the submenu item's id comes back")

        # Dismissed: -1.
        mark = out.mark()
        s.click(200, 120, 3)
        out.wait(s, mark, "press frmDemo 2")
        time.sleep(0.5)
        s.xdotool("key", "Escape")
        check(out.wait(s, mark, "menu ").startswith("menu -1 "), "a dismissed menu gives -1")

        # The caption drag: the window follows the pointer, the setting is put back.
        before = s.probe("dragfull")[0]["dragfull"]
        mark = out.mark()

        def demo_window():
            return by_class(s.windows("pwdemo.exe"), "frmDemo")[0]

        # The pointer moves only once the move loop holds it, and is released only
        # once the window has come along: what is checked is where the loop put it.
        s.drag((200, 120), (260, 170),
               started=lambda: any(line.startswith("press frmDemo 1") for line in out.since(mark))
               and demo_window()["movesize"],
               arrived=lambda: demo_window()["rect"][:2] == [160, 150],
               released=lambda: any(line.startswith("drag ") for line in out.since(mark)))
        drag = out.wait(s, mark, "drag ")
        check(drag == "drag 160 150", f"dragWindow returns the final top-left: {drag}")
        c = by_class(s.windows("pwdemo.exe"), "frmDemo")[0]
        check(c["rect"] == [160, 150, 360, 300], f"the window moved with the pointer: {c['rect']}")
        check(c["region"] == [[0, 0, 200, 50], [50, 50, 150, 150]], "the shape moves with the window")
        check(s.probe("dragfull")[0]["dragfull"] == before, "the drag-full-windows setting is put back")

        # The question: Yes is the default; the other windows are disabled meanwhile.
        for keys, answer in [(["Return"], "answer yes"), (["Tab", "Return"], "answer no")]:
            mark = out.mark()
            s.click(260, 170, 2)
            # Keys go to the box only once it is active with its button focused.
            box = s.wait_for("the message box, active with a button focused",
                             lambda: [w for w in by_class(s.windows("pwdemo.exe"), "#32770")
                                      if w["visible"] and w["active"] and w["focus"].lower() == "button"], 90)
            check(box[0]["title"] == "PWK", f"the message box's title: {box[0]['title']}")
            check(not by_class(s.windows("pwdemo.exe"), "frmDemo")[0]["enabled"],
                  "the canvas is disabled while the message box is open")
            time.sleep(0.3)
            for k in keys:
                focused = box[0]["focus_text"]
                s.xdotool("key", k)
                if k == "Tab":
                    # The next key only once the focus has moved on.
                    box = s.wait_for("the focus to move to the other button",
                                     lambda: [w for w in by_class(s.windows("pwdemo.exe"), "#32770")
                                              if w["visible"] and w["focus_text"] != focused], 60)
            check(out.wait(s, mark, "answer") == answer, f"{keys} answers {answer}")
            check(by_class(s.windows("pwdemo.exe"), "frmDemo")[0]["enabled"], "the canvas is enabled again")

        # The version dialog: centred, the designed client size, closed by Escape.
        mark = out.mark()
        s.click(260, 170, 3)
        out.wait(s, mark, "press frmDemo 2")
        _, places = s.menu_captions("demo_menu3", ["バージョン情報"])
        s.click(*places["バージョン情報"])
        dlg = s.wait_for("the version dialog", lambda: [w for w in by_class(s.windows("pwdemo.exe"), "#32770")
                                                        if w["visible"]])[0]
        check(dlg["title"] == "バージョン情報", f"the dialog's title: {dlg['title']}")
        l, t, r, b = dlg["rect"]
        check(abs((l + r) - 1024) <= 1 and abs((t + b) - 768) <= 1, f"the dialog is centred: {dlg['rect']}")
        check(r - l >= 3945 // 15 and b - t >= 1125 // 15, f"the dialog holds its client area: {dlg['rect']}")
        s.screenshot("demo_dialog")
        s.xdotool("key", "Escape")
        out.wait(s, mark, "dialog closed")

        # Exit: the process ends at once.
        mark = out.mark()
        s.click(260, 170, 3)
        out.wait(s, mark, "press frmDemo 2")
        _, places = s.menu_captions("demo_menu4", ["終了"])
        s.click(*places["終了"])
        out.wait(s, mark, "exit")
        code = demo.wait(timeout=60)
        check(code == 0, f"the demo's exit code: {code}")
        check(not any("reentered" in line for line in out.since(0)),
              "a timer was delivered while its own tick handler ran")
    finally:
        s.close()


if __name__ == "__main__":
    run(main)
