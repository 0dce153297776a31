#!/usr/bin/env python3
"""pinewick.exe and the rest of the session under Wine, one case per run:

  sessionend  a log-off (WM_QUERYENDSESSION answered yes, then WM_ENDSESSION) with the
              toolbox open saves what the exit command and closing the toolbox save,
              and the program ends.
  second      a second start on the same settings exits and the first copy stays,
              its scene brought up.
  quit        pinewick.exe --quit ends the running copy with its scene saved, and
              says so in its status; with no copy running it fails.
  autostart   the options submenu's start-at-login item writes the Run value (the
              quoted full path of pinewick.exe), and the next choice takes it away.
  kill        pinewick.exe killed (SIGKILL, as TerminateProcess ends it: no clean-up) at
              moments spread over 0-300 ms after the toolbox's close is chosen finds
              the settings file byte for byte the old one or the new one, never a mix
              or empty; the next start removes the temporary files of dead copies.
  appdata     a portable copy keeps its settings beside itself and makes no
              %APPDATA%\Pinewick; a copy marked installed (pinewick.installed beside
              it) keeps them there and writes nothing beside itself.
  squatter    a program that is no copy of Pinewick holding the settings lock's
              mutex: the start says so and fails, and shows no scene.
  paths       a second start on the same file by another drive letter (--settings)
              or a hard link exits and the first copy stays, its scene brought up.
  pidreuse    a temporary file of a killed save is removed by the next start even
              when that start has the dead copy's pid (as a fresh Wine server gives).
  unreadable  the settings file held open by another program, sharing it with no
              one, from before the start to after the exit: the user's file is left
              as it was, nothing from the defaults goes to the per-user folder, and
              the user is told.
  autostartdenied  the Run key may not be changed (as a policy has it): choosing
              start at login tells that it failed, and writes nothing.
  submenus    at the default place the menu opens to the left, "オプション" to the
              left of it, and "大きさ" goes on to the left too, not back over them.
  output      --version and --help succeed with their text in a file, and fail when
              it cannot be written (/dev/full).
  question    the tidy question's buttons speak its language: "はい(&Y)" and
              "いいえ(&N)" for a Japanese user, "&Yes" and "&No" for an English one.
  legible     in a prefix without the font replacements (as a fresh one with only the
              IPA fonts installed), the menu and submenu captions are drawn as glyphs,
              each character its own, where the system's menu font shows boxes.
"""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from winetest import WineSession, check, run  # noqa: E402
from pinewick_e2e import load_pictures, read_ini  # noqa: E402
from desktop_e2e import Pinewick  # noqa: E402

RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"


def exit_keys_saved(ini_path):
    check(os.path.exists(ini_path), "the settings file was written")
    tree = read_ini(ini_path).get("itemtree", {})
    for key in ("type", "x", "y", "free"):
        check(key in tree, f"[ItemTree] {key} was saved: {tree}")
    return read_ini(ini_path)


def gone(process, timeout=60):
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        return None


def session_end_case(s, p):
    p.open_toolbox()
    check(not os.path.exists(p.ini), "nothing is saved before the session ends")
    answer = s.probe("endsession", "pinewick.exe")
    check(answer and answer[0]["no"] == 0, f"no window refuses the end of the session: {answer}")
    check(gone(p.process) == 0, "the program ends with the session, status 0")
    ini = exit_keys_saved(p.ini)
    # The toolbox was open: the decoration is saved as closing it saves it.
    slots = [ini.get(f"item{i}", {}) for i in range(1, 33)]
    check(all({"inbox", "type", "x", "y"} <= set(slot) for slot in slots),
          f"every [ItemN] is saved at the session end: {slots[:2]}")


def second_case(s, p):
    first = p.windows("frmTree")[0]
    second = s.start(p.exe, "1224")
    check(gone(second) == 0, "the second copy exits, status 0")
    check(p.process.poll() is None, "the first copy keeps running")
    trees = p.windows("frmTree")
    check(len(trees) == 1 and trees[0]["pid"] == first["pid"], f"one scene, the first copy's: {trees}")
    check(trees[0]["visible"] and trees[0]["topmost"], "the first copy's scene is up")
    check(not os.path.exists(p.ini), "the second copy wrote nothing")


def quit_case(s, p):
    quitter = s.start(p.exe, "--quit")
    check(gone(quitter) == 0, "--quit succeeds while a copy runs")
    check(gone(p.process, 30) == 0, "the running copy ends, status 0")
    exit_keys_saved(p.ini)
    again = subprocess.run([s.wine, p.exe, "--quit"], env=s.env, capture_output=True, text=True, timeout=120)
    check(again.returncode == 1, f"--quit without a running copy fails: {again.returncode}")
    check("no running copy" in again.stderr, f"and says why: {again.stderr!r}")
    # A copy whose final save can be made nowhere (the file read-only, a file where
    # the per-user folder would be) tells so and waits for the user: it is still
    # running when --quit stops waiting, and --quit must not report success.
    saved = open(p.ini, "rb").read()
    os.chmod(p.ini, 0o444)
    user_folder = os.path.join(app_data(s), "Pinewick")
    shutil.rmtree(user_folder, ignore_errors=True)
    with open(user_folder, "wb") as f:
        f.write(b"not a folder")
    restart(s, p)
    stuck = subprocess.run([s.wine, p.exe, "--quit"], env=s.env, capture_output=True, text=True, timeout=120)
    check(p.process.poll() is None, "the copy is still running: its message is open")
    check(stuck.returncode == 1, f"--quit fails when the copy did not end: {stuck.returncode}, {stuck.stderr!r}")
    check("did not end" in stuck.stderr, f"and says why: {stuck.stderr!r}")
    s.wait_for("the copy's message", lambda: [w for w in p.windows() if w["visible"] and w["class"] == "#32770"])
    s.xdotool("key", "Return")
    check(gone(p.process, 30) is not None, "the copy ends once its message is answered")
    check(open(p.ini, "rb").read() == saved, "the read-only file is as it was")


def app_data(s):
    """The prefix's %APPDATA% as a Linux path."""
    found = glob.glob(os.path.join(s.prefix, "drive_c", "users", "*", "AppData", "Roaming"))
    found = [f for f in found if os.path.basename(os.path.dirname(os.path.dirname(f))) != "Public"]
    check(len(found) == 1, f"one user's AppData\\Roaming in the prefix: {found}")
    return found[0]


def listing(folder):
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else None


def appdata_case(s, p):
    user_folder = os.path.join(app_data(s), "Pinewick")
    check(not os.path.exists(user_folder), f"a portable copy's start makes no {user_folder}")
    p.exit()
    check(not os.path.exists(user_folder), "nor does its exit, which saves beside it")
    exit_keys_saved(p.ini)
    # The same program marked installed: its settings are the user's alone.
    installed = Pinewick(s, p.exe, p.picture, folder="installed", installed=True)
    beside = listing(os.path.dirname(installed.exe))
    check(beside == ["pinewick.exe", "pinewick.installed"], f"nothing beside the installed copy: {beside}")
    installed.exit()
    beside = listing(os.path.dirname(installed.exe))
    check(beside == ["pinewick.exe", "pinewick.installed"], f"nothing beside the installed copy: {beside}")
    check(listing(user_folder) == ["pinewick.ini"], f"its settings are in {user_folder}: {listing(user_folder)}")
    exit_keys_saved(os.path.join(user_folder, "pinewick.ini"))


def lock_holder(s, lockholder, what, path):
    holder = subprocess.Popen([s.wine, lockholder, what, s.winpath(path)], env=s.env, stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    s.programs.append(holder)
    line = holder.stdout.readline()
    check(line.strip() == "held", f"the other program holds the {what}: {line!r} {holder.poll()}")
    return holder


def squatter_case(s, p):
    # The program's folder and the file the first start would use.
    p.exit()
    os.remove(p.ini)
    holder = lock_holder(s, s.lockholder, "lock", p.ini)
    started = subprocess.run([s.wine, p.exe, "1224"], env=s.env, capture_output=True, text=True, timeout=120)
    check(started.returncode != 0, f"the start fails: status {started.returncode}")
    check("not a running copy of Pinewick" in started.stderr and s.winpath(p.ini) in started.stderr,
          f"and says what holds which file: {started.stderr!r}")
    check(not p.windows("frmTree"), "no scene is shown")
    check(not os.path.exists(p.ini), "nothing is written")
    holder.stdin.close()
    holder.wait(timeout=60)


def one_scene_after_second(s, p, first, *args):
    second = subprocess.run([s.wine, p.exe, *args], env=s.env, capture_output=True, text=True, timeout=120)
    check(second.returncode == 0, f"the second copy ({args}) exits, status 0: {second.stderr!r}")
    check(p.process.poll() is None, "the first copy keeps running")
    trees = p.windows("frmTree")
    check(len(trees) == 1 and trees[0]["pid"] == first["pid"], f"one scene, the first copy's: {trees}")
    check("another copy runs on" in second.stderr, f"it says which file is shared: {second.stderr!r}")


def paths_case(s, p):
    # Another drive letter for the program's folder, as the prefix maps drives. Wine
    # derives a volume's serial from the drive letter it names a folder by, so the
    # drive is there before the first copy starts, as a user's mapped drive is.
    p.exit()
    os.remove(p.ini)
    os.symlink(os.path.dirname(p.ini), os.path.join(s.prefix, "dosdevices", "q:"))
    # Wine names the program's folder Q: now; the first copy names its file by Z:.
    restart(s, p, "--settings", s.winpath(p.ini))
    first = p.windows("frmTree")[0]
    one_scene_after_second(s, p, first, "--settings", "Q:\\pinewick.ini", "1224")
    # A hard link in another folder to the file the first copy uses (the drive gone
    # again, so that both names are on the one drive Z: and so on one Wine volume).
    p.exit()
    os.remove(os.path.join(s.prefix, "dosdevices", "q:"))
    linked = os.path.join(s.work, "elsewhere", "linked.ini")
    os.makedirs(os.path.dirname(linked))
    os.link(p.ini, linked)
    restart(s, p)
    first = p.windows("frmTree")[0]
    one_scene_after_second(s, p, first, "--settings", s.winpath(linked), "1224")
    p.exit()


# A user's decoration: the first ornament on the tree, and a section of someone else's.
USERS_SETTINGS = (b"[ItemTree]\r\nTYPE=Tree\r\nX=6000\r\nY=3000\r\nFREE=ON\r\n"
                  b"[Item1]\r\nINBOX=False\r\nType=5\r\nX=300\r\nY=450\r\n[Other]\r\nKey=kept\r\n")


def unreadable_case(s, p):
    # Another program holds the file, sharing it with no one, from before the start
    # to after the exit: the program cannot read it, and so must not replace the
    # user's scene with the one it started from, there or in the per-user folder
    # (which would win from then on).
    p.exit()
    with open(p.ini, "wb") as f:
        f.write(USERS_SETTINGS)
    holder = lock_holder(s, s.lockholder, "open", p.ini)
    restart(s, p)
    p.choose("終了", shot="exit")
    told = False
    while p.process.poll() is None:
        boxes = s.wait_for("the end, or a message", lambda: p.process.poll() is not None or
                           [w for w in p.windows() if w["visible"] and w["class"] == "#32770"], timeout=60)
        if boxes is not True and p.process.poll() is None:
            told = True
            s.xdotool("key", "Return")
            s.wait_for("the message to be answered", lambda: p.process.poll() is not None or
                       not [w for w in p.windows() if w["visible"] and w["class"] == "#32770"])
    holder.stdin.close()
    holder.wait(timeout=60)
    user_file = os.path.join(app_data(s), "Pinewick", "pinewick.ini")
    check(not os.path.exists(user_file), f"nothing from the defaults went to {user_file}: "
          f"{open(user_file, 'rb').read()[:100] if os.path.exists(user_file) else ''!r}")
    check(open(p.ini, "rb").read() == USERS_SETTINGS, "the user's file is as it was")
    check(told, "the user was told that the settings could not be saved")


def run_value(s):
    # Wine's reg answers in the session's code page; the value itself is ASCII here.
    out = subprocess.run([s.wine, "reg", "query", RUN_KEY, "/v", "Pinewick"], env=s.env, capture_output=True,
                         encoding="utf-8", errors="replace", timeout=120)
    for line in out.stdout.splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[0] == "Pinewick":
            return parts[2].strip()
    return None


def autostart_case(s, p):
    check(run_value(s) is None, "no Run value at first")
    p.choose("オプション", "ログイン時に起動", shot="autostart_on")
    want = '"' + s.winpath(p.exe) + '"'
    value = s.wait_for("the Run value", lambda: run_value(s))
    check(value.lower() == want.lower(), f"the Run value is the quoted full path: {value!r}, expected {want!r}")
    p.choose("オプション", "ログイン時に起動", shot="autostart_off")
    s.wait_for("the Run value to go", lambda: run_value(s) is None)
    p.exit()


# A settings file the program did not write; closing the toolbox adds the decoration to it.
OLD_SETTINGS = b"[ItemTree]\r\ntype=28\r\n"
# A dead copy's temporary file (no process has that id), and the pattern of ours.
STALE_TEMP = ".pinewick.ini.tmp-4000004-1"


def temp_files(p):
    folder = os.path.dirname(p.ini)
    return sorted(os.path.basename(f) for f in glob.glob(os.path.join(folder, ".pinewick.ini.tmp-*")))


def restart(s, p, *options):
    p.process = s.start(p.exe, *options, "1224")
    def started():
        # The new copy's toolbox, made, shaped and hidden, beside its tree; while it starts
        # (and the killed one's windows go) either may be missing from one look.
        trees = p.windows("frmTree")
        return trees and [w for w in p.windows("frmBOX")
                          if w["region"] and not w["visible"] and w["topmost"] and w["pid"] == trees[0]["pid"]]
    s.wait_for("the end of start-up", started, timeout=90)


def killed(p):
    p.process.kill()
    p.process.wait(timeout=30)


def kill_case(s, p):
    # The first start found no file; the reference close, not killed, gives the new file.
    killed(p)
    with open(p.ini, "wb") as f:
        f.write(OLD_SETTINGS)
    restart(s, p)
    p.open_toolbox()
    p.close_toolbox()
    s.wait_for("the toolbox's close to save", lambda: open(p.ini, "rb").read() != OLD_SETTINGS)
    time.sleep(1)
    new = open(p.ini, "rb").read()
    check(b"[Item1]" in new and new.startswith(b"[ItemTree]"), f"the close saves the decoration: {new[:80]!r}")
    killed(p)
    outcomes = []
    # From the press that chooses the close: before the save starts, during it, after.
    for delay_ms in (0, 5, 10, 20, 40, 80, 160, 300):
        with open(p.ini, "wb") as f:
            f.write(OLD_SETTINGS)
        with open(os.path.join(os.path.dirname(p.ini), STALE_TEMP), "wb") as f:
            f.write(b"half a save")
        restart(s, p)
        check(temp_files(p) == [], f"the start removed the dead copies' temporary files: {temp_files(p)}")
        p.open_toolbox()
        p.open_menu()
        _menus, places = s.menu_captions(f"kill_{delay_ms}", ["道具箱を閉じる"])
        s.xdotool("mousemove", *places["道具箱を閉じる"])
        time.sleep(0.3)
        clicker = subprocess.Popen(["xdotool", "click", "1"], env=s.env)
        time.sleep(delay_ms / 1000)
        killed(p)
        clicker.wait(timeout=30)
        got = open(p.ini, "rb").read()
        check(got in (OLD_SETTINGS, new), f"killed {delay_ms} ms after the close: the file is neither the old "
              f"nor the new one ({len(got)} bytes): {got[:120]!r}")
        outcomes.append((delay_ms, "new" if got == new else "old", temp_files(p)))
    print("killed after (ms), file found, temporary files left:", outcomes)
    # Whatever the last kill left behind goes at the next start.
    restart(s, p)
    check(temp_files(p) == [], f"the next start removed the temporary files: {temp_files(p)}")
    p.exit()


def fresh_server(s):
    """Wine's server ended and started again as the session started it."""
    subprocess.run(["wineserver", "-k"], env=s.env, check=False)
    subprocess.run(["wineserver", "-w"], env=s.env, check=False, timeout=60)
    subprocess.run(["wineserver", "-p"], env=s.env, check=False)
    subprocess.run([s.wine, "cmd", "/c", "exit"], env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=120)


def pidreuse_case(s, p):
    # A fresh Wine server mostly gives the same first programs the same pids: the
    # copy started next has the pid of the one whose save was killed. (Its threads
    # share the numbers, so now and then it does not: then the next try.)
    fresh_server(s)
    restart(s, p)
    for attempt in range(6):
        pid = p.windows("frmTree")[0]["pid"]
        killed(p)
        left = f".pinewick.ini.tmp-{pid}-0"  # as a save of that copy names its file
        with open(os.path.join(os.path.dirname(p.ini), left), "wb") as f:
            f.write(b"half a save")
        fresh_server(s)
        restart(s, p)
        if p.windows("frmTree")[0]["pid"] == pid:
            check(temp_files(p) == [], f"the start with the dead copy's pid {pid} removed its temporary file: "
                  f"{temp_files(p)}")
            print(f"pid {pid} given again after {attempt + 1} fresh servers; its temporary file removed")
            p.exit()
            return
    check(False, "no fresh Wine server gave a dead copy's pid again in 6 tries")


def ask_tidy(s, p, tidy, yes, no, shot):
    p.open_toolbox()
    p.choose(tidy, shot=shot)
    box = s.wait_for("the question, active with a button focused",
                     lambda: [w for w in p.windows() if w["class"] == "#32770" and w["visible"] and w["active"]
                              and w["focus"].lower() == "button"], 60)[0]
    s.screenshot(shot + "_question")
    check(box["focus_text"] == yes, f"the default button: {box['focus_text']!r}, expected {yes!r}")
    s.xdotool("key", "Tab")
    box = s.wait_for("the focus on the other button", lambda: [w for w in p.windows() if w["class"] == "#32770"
                                                                and w["visible"] and w["focus_text"] != yes], 60)[0]
    check(box["focus_text"] == no, f"the other button: {box['focus_text']!r}, expected {no!r}")
    s.xdotool("key", "Return")
    s.wait_for("the question to close", lambda: not [w for w in p.windows() if w["class"] == "#32770"
                                                     and w["visible"]])
    p.close_toolbox()


def autostart_denied_case(s, p):
    denied = subprocess.run([s.wine, s.lockholder, "runkey", "deny"], env=s.env, capture_output=True, text=True,
                            timeout=120)
    check(denied.returncode == 0, f"the Run key's right to change is taken away: {denied.stdout!r}")
    p.choose("オプション", "ログイン時に起動", shot="autostart_denied")
    box = s.wait_for("the message that it failed", lambda: [w for w in p.windows() if w["class"] == "#32770"
                                                            and w["visible"]], timeout=30)[0]
    s.screenshot("autostart_denied_message")
    check(box["title"] == "PWK", f"the program's own message: {box['title']!r}")
    s.xdotool("key", "Return")
    s.wait_for("the message to close", lambda: not [w for w in p.windows() if w["class"] == "#32770"
                                                    and w["visible"]])
    check(run_value(s) is None, "no Run value was written")
    subprocess.run([s.wine, s.lockholder, "runkey", "allow"], env=s.env, capture_output=True, timeout=120)
    p.exit()


def submenus_case(s, p):
    p.open_menu()
    _menus, places = s.menu_captions("submenus_main", ["オプション"])
    s.xdotool("mousemove", *places["オプション"])
    s.wait_for("the options submenu", lambda: len(p.open_menus()) > 1)
    _menus, more = s.menu_captions("submenus_options", ["大きさ"], hold_pointer_at=places["オプション"])
    s.xdotool("mousemove", *more["大きさ"])
    menus = s.wait_for("the size submenu", lambda: (lambda m: m if len(m) > 2 else None)(p.open_menus()))
    s.screenshot("submenus")
    # Each submenu above the menu it came from.
    size, options, main = (m["rect"] for m in sorted(menus, key=lambda m: m["z"]))
    print("menus (main, options, size):", main, options, size)
    check(options[2] <= main[0] + (main[2] - main[0]) // 2, f"the options submenu opens to the left: {options}, {main}")
    check(size[2] <= options[0] + (options[2] - options[0]) // 2 and size[0] >= 0,
          f"the size submenu goes on to the left, on the screen: {size}, {options}")
    for _ in range(3):
        s.xdotool("key", "Escape")
    s.wait_for("the menus to close", lambda: not p.open_menus())
    p.exit()


def output_case(s, p):
    p.exit()
    for option, text in [("--version", "pinewick "), ("--help", "--quit")]:
        with open(os.path.join(s.work, "out.txt"), "wb") as out:
            told = subprocess.run([s.wine, p.exe, option], env=s.env, stdout=out, stderr=subprocess.PIPE, timeout=120)
        written = open(os.path.join(s.work, "out.txt"), encoding="utf-8").read()
        check(told.returncode == 0 and text in written, f"{option} into a file: {told.returncode}, {written[:60]!r}")
        with open("/dev/full", "wb") as full:
            failed = subprocess.run([s.wine, p.exe, option], env=s.env, stdout=full, stderr=subprocess.PIPE,
                                    timeout=120)
        check(failed.returncode != 0, f"{option} >/dev/full fails: status {failed.returncode}")


def question_case(s, p):
    ask_tidy(s, p, "かたづける", "はい(&Y)", "いいえ(&N)", "tidy_ja")
    p.exit()
    # The same program for an English user.
    s.env.update(LANG="en_US.UTF-8", LC_ALL="en_US.UTF-8")
    restart(s, p)
    p.open_toolbox = lambda: (p.choose("Decorate", shot="decorate_en"),
                              s.wait_for("the toolbox", lambda: [w for w in p.windows("frmBOX") if w["visible"]]))
    p.close_toolbox = lambda: (p.choose("Close the toolbox", shot="close_en"),
                               s.wait_for("the toolbox to close", lambda: not p.windows("frmBOX")[0]["visible"]))
    ask_tidy(s, p, "Tidy up", "&Yes", "&No", "tidy_en")
    p.choose("Exit", shot="exit_en")
    check(p.process.wait(timeout=30) == 0, "the English copy exits")


def legible_case(s, p):
    # Both checks of each caption: drawn exactly as the chosen face draws it, and that
    # face drawing distinct characters as distinct glyphs (tofu is one box for all).
    p.open_menu()
    _menus, places = s.menu_captions("legible_menu", ["飾り付け", "オプション", "バージョン情報", "終了"])
    s.xdotool("mousemove", *places["オプション"])
    s.wait_for("the options submenu", lambda: len(p.open_menus()) > 1)
    s.menu_captions("legible_submenu", ["ログイン時に起動"], hold_pointer_at=places["オプション"])
    s.xdotool("key", "Escape")
    s.xdotool("key", "Escape")
    s.wait_for("the menus to close", lambda: not p.open_menus())
    p.exit()


CASES = {"autostartdenied": autostart_denied_case, "submenus": submenus_case, "output": output_case, "question": question_case, "pidreuse": pidreuse_case, "appdata": appdata_case, "squatter": squatter_case, "paths": paths_case, "unreadable": unreadable_case,
         "kill": kill_case, "legible": legible_case, "sessionend": session_end_case, "second": second_case, "quit": quit_case, "autostart": autostart_case}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("case", choices=sorted(CASES))
    ap.add_argument("--wine-run", required=True)
    ap.add_argument("--prefix", required=True)
    ap.add_argument("--probe", required=True)
    ap.add_argument("--exe", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--lockholder", required=True)
    a = ap.parse_args()
    picture = load_pictures(a.source)
    s = WineSession(a.wine_run, a.prefix, a.probe, a.work, plain_fonts=a.case == "legible")
    s.lockholder = a.lockholder
    try:
        CASES[a.case](s, Pinewick(s, a.exe, picture))
    finally:
        s.close()


if __name__ == "__main__":
    run(main)
