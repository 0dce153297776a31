#!/usr/bin/env python3
"""pinewick.exe in one user's language under Wine (one language per run):

  The --help text, read through a pipe from wine-run.sh given a relative prefix, is
  in the language down to where the settings are kept. Every caption of the tree's
  menu and its submenus (scene, options, size) and of the menu while the toolbox is
  open is on the screen exactly as the face the program picks for the language draws
  it, each character a glyph of its own and none the face's missing-glyph box; so is
  every word of the tidy question. The version dialog comes up and goes again. The pictures stay in
  the work folder: menu_<lang>.png (the menu with the options and size submenus
  open), scene_<lang>.png, box_<lang>.png, question_<lang>.png and about_<lang>.png.
"""
import argparse
import glob
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from winetest import WineSession, check, run  # noqa: E402
from pinewick_e2e import load_pictures  # noqa: E402
from desktop_e2e import Pinewick  # noqa: E402

# A user of each language, as the system's locale names them.
LOCALES = {"ja": "ja_JP", "en": "en_US", "de": "de_DE", "fr": "fr_FR", "es": "es_ES", "it": "it_IT",
           "pt-BR": "pt_BR", "nl": "nl_NL", "pl": "pl_PL", "ru": "ru_RU", "uk": "uk_UA", "zh-CN": "zh_CN",
           "zh-TW": "zh_TW", "ko": "ko_KR"}


def table(source, code):
    """The language's texts by name, as the program's tables hold them."""
    with open(os.path.join(source, "runtime", "Texts.cpp"), encoding="utf-8") as f:
        cpp = f.read()
    body = re.search(r'constexpr Table k\w+\{"' + re.escape(code) + r'", "[^"]*", \{\{(.*?)\n\}\}\};', cpp, re.S)
    check(body, f"the table of {code}")
    texts = {}
    for name, literals in re.findall(r'\{T::(\w+), ((?:"(?:[^"\\]|\\.)*"\s*)+)\}', body.group(1)):
        parts = re.findall(r'"((?:[^"\\]|\\.)*)"', literals)
        texts[name] = re.sub(r'\\(u[0-9a-fA-F]{4}|.)', lambda m: {"n": "\n"}.get(m.group(1), chr(int(m.group(1)[1:], 16))
                             if len(m.group(1)) == 5 else m.group(1)), "".join(parts))
    return texts


def help_text(wine_run, prefix, exe, env):
    """--help as a user reads it through a pipe, the prefix named relative to the folder."""
    folder = os.path.dirname(prefix)
    told = subprocess.run([wine_run, os.path.relpath(prefix, folder), exe, "--help"], cwd=folder, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=180)
    text = told.stdout.decode("utf-8")
    check(told.returncode == 0 and text, f"--help through a pipe: status {told.returncode}, {len(text)} bytes, "
          f"{told.stderr.decode('utf-8', 'replace')[-300:]!r}")
    return text


def menus_of(text):
    """The menus that --help lists, as (caption, [(caption, [...]), ...]) trees: the
    tree's menu, then the one while the toolbox is open."""
    lines = text.split("\n")
    start = next(i for i, line in enumerate(lines) if line.startswith("  --version")) + 2
    menus = []
    stack = []
    for line in lines[start:]:
        if not line:
            break
        depth = (len(line) - len(line.lstrip(" "))) // 2
        node = (line.strip(), [])
        if depth == 0:
            menus.append(node)
            stack = [node]
        else:
            stack[depth - 1][1].append(node)
            stack[depth:] = [node]
    check(len(menus) == 2, f"two menus in --help: {[m[0] for m in menus]}")
    return menus


def captions_of(items):
    return "".join(c + captions_of(sub) for c, sub in items)


def show(s, p, name, items, held):
    """The captions of an open menu, checked; their places."""
    _menus, places = s.menu_captions(name, [c for c, _ in items], hold_pointer_at=held)
    return places


def into(s, p, places, caption, count):
    """Hover a submenu's item until that many menus are open."""
    s.xdotool("mousemove", *places[caption])
    s.wait_for(f"the submenu {caption!r}", lambda: len(p.open_menus()) >= count)
    return places[caption]


def close_menus(s, p):
    for _ in range(4):
        if not p.open_menus():
            break
        s.xdotool("key", "Escape")
        time.sleep(0.2)
    s.wait_for("the menus to close", lambda: not p.open_menus())


def dialog(s, p, what, shot):
    box = s.wait_for(what, lambda: [w for w in p.windows() if w["class"] == "#32770" and w["visible"]
                                    and w["active"]], 60)[0]
    s.screenshot(shot)
    return box


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("language", choices=sorted(LOCALES))
    ap.add_argument("--wine-run", required=True)
    ap.add_argument("--prefix", required=True)
    ap.add_argument("--probe", required=True)
    ap.add_argument("--exe", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--work", required=True)
    a = ap.parse_args()
    lang = a.language
    locale = LOCALES[lang] + ".UTF-8"
    user = dict(os.environ, LANG=locale, LC_ALL=locale)

    text = help_text(a.wine_run, a.prefix, a.exe, user)
    tree_menu, box_menu = menus_of(text)
    place = text.split("pinewick.ini")[-1]
    check("%APPDATA%\\Pinewick" in place, f"--help says where a save goes when the folder takes none: {place!r}")
    if lang != "en":
        check("beside pinewick.exe; a save" not in place, f"the settings' place is in the language: {place!r}")
    print(f"{lang}: menus {tree_menu[0]!r}, {box_menu[0]!r}")

    s = WineSession(a.wine_run, a.prefix, a.probe, a.work)
    try:
        s.env.update(LANG=locale, LC_ALL=locale)
        s.language = lang
        p = Pinewick(s, a.exe, load_pictures(a.source))
        items = tree_menu[1]
        decorate, _free, scene, options, about, _exit = (c for c, _ in items)
        subs = dict(items)
        # The tree's menu, the scene submenu, then options and size, all three open.
        s.menu_text = captions_of(items)
        p.open_menu()
        places = show(s, p, f"main_{lang}", items, (2, 2))
        held = into(s, p, places, scene, 2)
        show(s, p, f"scene_{lang}", subs[scene], held)
        held = into(s, p, places, options, 2)
        s.wait_for("the scene submenu to give way", lambda: len(p.open_menus()) == 2)
        more = show(s, p, f"options_{lang}", subs[options], held)
        size = subs[options][0]
        held = into(s, p, more, size[0], 3)
        show(s, p, f"menu_{lang}", size[1], held)
        close_menus(s, p)
        # The toolbox open, its menu, and the tidy question (answered no).
        p.choose(decorate, shot=f"decorate_{lang}")
        s.wait_for("the toolbox", lambda: [w for w in p.windows("frmBOX") if w["visible"]])
        s.menu_text = captions_of(box_menu[1])
        p.open_menu()
        places = show(s, p, f"box_{lang}", box_menu[1], (2, 2))
        s.click(*places[box_menu[1][0][0]])
        box = dialog(s, p, "the tidy question", f"question_{lang}")
        print(f"{lang}: question {box['title']!r}, {box['focus_text']!r}")
        # Its text, word by word (the lines may break between any two), in the face for it.
        texts = table(a.source, lang)
        question = texts["TidyQuestion"]
        # NOTE(win32): Wine's own message box clips the Russian question's last character
        # (its "?"), so the words are looked for without their closing mark.
        words = [w.rstrip("?？\xa0") for w in re.split(r"[ \n]", question) if w.rstrip("?？\xa0")]
        found = s.probe("menutext", "--language", lang, "--question", "--menu",
                        question + texts["Yes"] + texts["No"], s.winpath(s.screenshot(f"question_{lang}")), *words)
        check(found and "menus" in found[0], f"the question on the screenshot: {found}")
        for item in found[1:]:
            check(item["found"], f"the question's {item['caption']!r} is not on the screen (question_{lang}.png)")
            check(not item["boxes"], f"the question's {item['caption']!r}: {item['boxes']!r} drawn as "
                  f"{item['face']}'s missing-glyph box")
        s.xdotool("key", "Tab")
        s.xdotool("key", "Return")
        s.wait_for("the question to close", lambda: not [w for w in p.windows() if w["class"] == "#32770"
                                                         and w["visible"]])
        p.choose(box_menu[1][1][0], shot=f"close_{lang}")
        s.wait_for("the toolbox to close", lambda: not p.windows("frmBOX")[0]["visible"])
        s.menu_text = captions_of(items)
        # The version dialog.
        p.choose(about, shot=f"about_menu_{lang}")
        box = dialog(s, p, "the version dialog", f"about_{lang}")
        print(f"{lang}: version dialog {box['title']!r}")
        s.xdotool("key", "Return")
        s.wait_for("the version dialog to close", lambda: not [w for w in p.windows() if w["class"] == "#32770"
                                                               and w["visible"]])
        p.choose(items[-1][0], shot=f"exit_{lang}")
        check(p.process.wait(timeout=30) == 0, "the program exits")
    finally:
        s.close()
        # The PNGs stay for people; the probe's copies (2 MB a screenshot) go.
        for ppm in glob.glob(os.path.join(a.work, "*.ppm")):
            os.remove(ppm)


if __name__ == "__main__":
    run(main)
