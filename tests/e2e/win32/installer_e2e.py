#!/usr/bin/env python3
"""The Windows installer as a user gets it, in a fresh Wine prefix: made by CPack
from this build, run silently (/S) as the user (no administrator), it puts the
program, its two texts, the uninstaller and the marker pinewick.installed into
%LOCALAPPDATA%\\Programs\\Pinewick, a shortcut to it into the user's Start menu and
the entry of the installed-apps list into HKCU. The program started from the
shortcut's target shows its tree; the entry's quiet uninstall command asks it to
save and end, and removes everything the installer put in place and the program's
start with the desktop, and leaves the settings in %APPDATA%\\Pinewick. A second
install into a folder with blanks, uninstalled with /REMOVESETTINGS, takes the
settings too and leaves another copy's start with the desktop alone.
"""
import argparse
import hashlib
import os
import shutil
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from pe_resources import icon_groups, manifest  # noqa: E402
from winetest import Failure, WineSession, by_class, check, cpack_package, run  # noqa: E402

UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Pinewick"
RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
INSTALLED = ["LICENSE.txt", "README.txt", "pinewick.exe", "pinewick.installed", "uninstall.exe"]


def lnk_target(path):
    """The target path of a shell link (.lnk): its LinkInfo's local base path and suffix."""
    with open(path, "rb") as f:
        data = f.read()
    check(len(data) > 0x4C and struct.unpack_from("<I", data, 0)[0] == 0x4C, f"{path} is no shell link")
    flags = struct.unpack_from("<I", data, 0x14)[0]
    pos = 0x4C
    if flags & 0x1:  # HasLinkTargetIDList
        pos += 2 + struct.unpack_from("<H", data, pos)[0]
    check(flags & 0x2, f"{path} has no LinkInfo")  # HasLinkInfo
    header_size, info_flags, _volume, base, _net, suffix = struct.unpack_from("<IIIIII", data, pos + 4)
    check(info_flags & 0x1, f"{path} names no local path")

    def text(at, wide):
        if wide:
            end = at
            while data[end:end + 2] != b"\0\0":
                end += 2
            return data[at:end].decode("utf-16-le")
        return data[at:data.index(b"\0", at)].decode("latin-1")
    if header_size >= 0x24:
        base_w, suffix_w = struct.unpack_from("<II", data, pos + 28)
        return text(pos + base_w, True) + (text(pos + suffix_w, True) if suffix_w else "")
    return text(pos + base, False) + text(pos + suffix, False)


class Installs:
    def __init__(self, s):
        self.s = s
        self.prefix = s.prefix
        self.local = self.expand("%LOCALAPPDATA%")
        self.roaming = self.expand("%APPDATA%")

    def wine(self, *args, timeout=120):
        # Wine's console programs write the Japanese user's code page, not UTF-8.
        return subprocess.run([self.s.wine, *args], env=self.s.env, capture_output=True, encoding="cp932",
                              errors="replace", timeout=timeout)

    def expand(self, variable):
        r = self.wine("cmd", "/c", "echo", variable)
        value = r.stdout.strip()
        check(r.returncode == 0 and value and "%" not in value, f"{variable} in the prefix: {value!r}")
        return value

    def unix(self, winpath):
        """The prefix's Linux path of a C: path."""
        check(winpath[:3].upper() == "C:\\", f"{winpath} is not on C:")
        return os.path.join(self.prefix, "drive_c", *winpath[3:].split("\\"))

    def reg_values(self, key):
        """{name: (type, data)} of a key, or None when there is no such key."""
        r = self.wine("reg", "query", key)
        if r.returncode != 0:
            return None
        values = {}
        for line in r.stdout.splitlines():
            parts = line.strip().split("    ")
            if len(parts) >= 3 and parts[1].startswith("REG_"):
                values[parts[0]] = (parts[1], "    ".join(parts[2:]))
        return values

    def run_value(self):
        v = self.reg_values(RUN_KEY) or {}
        return v.get("Pinewick", (None, None))[1]

    def launch(self, program, *args, wait=False):
        """Starts a program as Explorer or the installed-apps list does (ShellExecute),
        without the standard handles of a console or a script."""
        command = [self.s.wine, "start", *(["/wait"] if wait else []), "/unix", program, *args]
        try:
            return subprocess.run(command, env=self.s.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, timeout=120)
        except subprocess.TimeoutExpired:
            self.no_message()
            raise Failure(f"{os.path.basename(program)} {' '.join(args)} did not end")

    def no_message(self):
        # A message of the program's own would wait for a user who is not there.
        boxes = by_class(self.s.windows("pinewick.exe"), "#32770", visible=True)
        check(not boxes, f"pinewick.exe shows a message box: {[b['title'] for b in boxes]}")

    def install(self, setup, folder=None):
        args = ["/S"] + ([f"/D={folder}"] if folder else [])
        # /D= takes the rest of the command line unquoted, blanks and all, as a user types
        # it: Wine joins its arguments with blanks and would quote one that holds them.
        r = self.launch(setup, *" ".join(args).split(" "), wait=True)
        check(r.returncode == 0, f"the silent install {' '.join(args)} ended with status {r.returncode}")

    def uninstall(self, command, extra, gone):
        """Runs the uninstall command line (quoted program, then switches) and waits until
        every path of `gone` has disappeared: its copy in %TEMP% goes on after the
        program it starts returns, and removes the install folder last."""
        check(command.startswith('"') and command.count('"') == 2, f"uninstall command {command!r}")
        program = command[1:command.index('"', 1)]
        switches = command[command.index('"', 1) + 1:].split() + extra
        r = self.launch(self.unix(program), *switches)
        check(r.returncode == 0, f"{command} {' '.join(extra)} ended with status {r.returncode}")
        self.wait_gone(gone)

    def wait_gone(self, gone):
        def done():
            self.no_message()
            return not any(os.path.exists(p) for p in gone)
        try:
            self.s.wait_for(f"the uninstaller to remove {', '.join(gone)}", done, timeout=120)
        except Failure as e:
            left = {p: sorted(os.listdir(p)) for p in gone if os.path.isdir(p)}
            raise Failure(f"{e}; left: {left}")


def check_entry(values, folder, version, exe_bytes):
    check(values is not None, f"no {UNINSTALL_KEY} after the install")
    exe = folder + "\\pinewick.exe"
    uninstaller = folder + "\\uninstall.exe"
    want = {"DisplayName": ("REG_SZ", "Pinewick"), "DisplayVersion": ("REG_SZ", version),
            "Publisher": ("REG_SZ", "Pinewick developers"), "DisplayIcon": ("REG_SZ", f"{exe},0"),
            "InstallLocation": ("REG_SZ", folder), "UninstallString": ("REG_SZ", f'"{uninstaller}"'),
            "QuietUninstallString": ("REG_SZ", f'"{uninstaller}" /S'),
            "NoModify": ("REG_DWORD", "0x1"), "NoRepair": ("REG_DWORD", "0x1")}
    for name, (kind, data) in want.items():
        have = values.get(name)
        check(have is not None and have[0] == kind and have[1].lower() == data.lower(),
              f"Uninstall entry {name} = {have}, expected {kind} {data!r}")
    kind, size = values.get("EstimatedSize", (None, "0"))
    kb = int(size, 16)
    check(kind == "REG_DWORD" and exe_bytes // 1024 <= kb <= 4 * exe_bytes // 1024,
          f"EstimatedSize {size} KB for a program of {exe_bytes} bytes")
    return values["QuietUninstallString"][1]


def silent(s, w, setup, version, exe_data):
    """Installed and uninstalled silently, twice, as a script or a deployment does it."""
    program_icons = icon_groups(exe_data)
    folder = w.local + "\\Programs\\Pinewick"
    shortcut = w.unix(w.roaming + "\\Microsoft\\Windows\\Start Menu\\Programs\\Pinewick.lnk")
    settings = w.unix(w.roaming + "\\Pinewick")
    check(w.reg_values(UNINSTALL_KEY) is None and not os.path.exists(w.unix(folder)),
          "the fresh prefix already has Pinewick")

    # --- the default install, run from its shortcut, uninstalled keeping the settings ---
    w.install(setup)
    # Installed again over itself, as an update is.
    w.install(setup)
    installed = sorted(os.listdir(w.unix(folder)))
    check(installed == INSTALLED, f"{folder} holds {installed}, not {INSTALLED}")
    with open(os.path.join(w.unix(folder), "pinewick.exe"), "rb") as f:
        check(f.read() == exe_data, "the installed pinewick.exe is not the build's")
    with open(os.path.join(w.unix(folder), "uninstall.exe"), "rb") as f:
        check(sorted(icon_groups(f.read())[0]) == sorted(program_icons[0]),
              "the uninstaller's icon is not the program's")
    check(os.path.isfile(shortcut), "no Pinewick.lnk in the user's Start menu")
    target = lnk_target(shortcut)
    check(target.lower() == (folder + "\\pinewick.exe").lower(), f"the shortcut starts {target!r}")
    quiet = check_entry(w.reg_values(UNINSTALL_KEY), folder, version, len(exe_data))
    print(f"installed into {folder}; the shortcut starts {target}; uninstall: {quiet}")

    program = s.start(target)
    tree = s.wait_for("the tree window of the installed program",
                      lambda: [t for t in by_class(s.windows("pinewick.exe"), "frmTree")
                               if t["visible"] and t["region"]], timeout=60)[0]
    print(f"the installed program shows its tree: {len(tree['region'])} rectangles")
    # As the program's "start with the desktop" writes it: its own quoted path.
    r = w.wine("reg", "add", RUN_KEY, "/v", "Pinewick", "/d", f'"{target}"', "/f")
    check(r.returncode == 0, "cannot set the start with the desktop")

    w.uninstall(quiet, [], [w.unix(folder)])
    s.wait_for("the running copy to end", lambda: program.poll() is not None, timeout=60)
    check(not os.path.exists(shortcut), "the Start-menu shortcut is still there")
    check(w.reg_values(UNINSTALL_KEY) is None, "the Uninstall entry is still there")
    check(w.run_value() is None, f"the start with the desktop is still there: {w.run_value()!r}")
    left = sorted(os.listdir(settings)) if os.path.isdir(settings) else []
    check(left == ["pinewick.ini"], f"{w.roaming}\\Pinewick holds {left}, not the saved settings")
    with open(os.path.join(settings, "pinewick.ini"), "rb") as f:
        check(b"[ItemTree]" in f.read(), "the kept settings are not the scene the program saved")
    print(f"uninstalled: nothing left but {w.roaming}\\Pinewick\\pinewick.ini")

    # --- into a folder with blanks, uninstalled with the settings ---
    other = f'"{w.local}\\Portable Pinewick\\pinewick.exe"'
    r = w.wine("reg", "add", RUN_KEY, "/v", "Pinewick", "/d", other, "/f")
    check(r.returncode == 0, "cannot set another copy's start with the desktop")
    folder2 = w.local + "\\My Programs\\Pine Tree"
    w.install(setup, folder2)
    installed = sorted(os.listdir(w.unix(folder2)))
    check(installed == INSTALLED, f"{folder2} holds {installed}, not {INSTALLED}")
    check(lnk_target(shortcut).lower() == (folder2 + "\\pinewick.exe").lower(),
          f"the shortcut starts {lnk_target(shortcut)!r}")
    quiet = check_entry(w.reg_values(UNINSTALL_KEY), folder2, version, len(exe_data))
    w.uninstall(quiet, ["/REMOVESETTINGS"], [w.unix(folder2), settings])
    check(not os.path.exists(shortcut) and w.reg_values(UNINSTALL_KEY) is None,
          "the shortcut or the Uninstall entry is still there")
    check(os.path.isdir(w.unix(w.local + "\\My Programs")), "the uninstaller removed the folder above its own")
    check(w.run_value() == other, f"another copy's start with the desktop became {w.run_value()!r}")
    print("uninstalled with /REMOVESETTINGS: the settings went too, another copy's start stayed")


def dialog(s, image, what, focus, text=None, timeout=60):
    """The visible dialog of `image` once the keyboard focus is on a control of class
    `focus` (whose text holds `text`): the page a user would see and type into."""
    def ready():
        for d in by_class(s.windows(image), "#32770", visible=True):
            if d["active"] and d["focus"] == focus and (text is None or text in d["focus_text"]):
                return d
        return None
    return s.wait_for(what, ready, timeout)


def uninstall_by_pages(s, w, command, tick, gone, shot):
    """The uninstall command run as the installed-apps list runs it, and its pages gone
    through with the keyboard: Next, the settings box ticked with the space bar or
    left alone, Uninstall, and Close once it is done."""
    check(command.startswith('"') and command.count('"') == 2, f"uninstall command {command!r}")
    r = w.launch(w.unix(command[1:-1]))
    check(r.returncode == 0, f"{command} ended with status {r.returncode}")
    # It starts its copy in %TEMP%, Un.exe, which shows the pages.
    dialog(s, "Un.exe", "the uninstaller's first page", "Button")
    s.xdotool("key", "Return")
    dialog(s, "Un.exe", "the uninstaller's choice of what to remove", "SysTreeView32")
    if tick:
        s.xdotool("key", "space")
    s.screenshot(shot)
    s.xdotool("key", "Return")
    w.wait_gone(gone)
    dialog(s, "Un.exe", "the uninstaller's last page", "Button")
    s.xdotool("key", "Return")
    s.wait_for("the uninstaller to close", lambda: not by_class(s.windows("Un.exe"), "#32770", visible=True))


def pages(s, w, setup, version, exe_data):
    """The installer and the uninstaller as a user goes through their pages."""
    folder = w.local + "\\Programs\\Pinewick"
    settings = w.unix(w.roaming + "\\Pinewick")
    name = os.path.basename(setup)

    # The folder page, Install; the last page with "run Pinewick" ticked, Finish.
    installer = s.start(setup)
    dialog(s, name, "the installer's folder page", "Edit")
    s.screenshot("installer-folder")
    s.xdotool("key", "Return")
    dialog(s, name, "the installer's last page, its \"run Pinewick\" box in focus", "Button", "Pinewick")
    s.screenshot("installer-finish")
    s.xdotool("key", "Return")
    s.wait_for("the installer to end", lambda: installer.poll() is not None, timeout=60)
    check(installer.returncode == 0, f"the installer ended with status {installer.returncode}")
    installed = sorted(os.listdir(w.unix(folder)))
    check(installed == INSTALLED, f"{folder} holds {installed}, not {INSTALLED}")
    check_entry(w.reg_values(UNINSTALL_KEY), folder, version, len(exe_data))
    tree = s.wait_for("the tree of the program the installer started",
                      lambda: [t for t in by_class(s.windows("pinewick.exe"), "frmTree")
                               if t["visible"] and t["region"]], timeout=60)[0]
    print(f"installed by its pages; the last one started the program: {len(tree['region'])} rectangles")

    # The settings box left unticked: the running copy saves and ends, its settings stay.
    command = w.reg_values(UNINSTALL_KEY)["UninstallString"][1]
    uninstall_by_pages(s, w, command, False, [w.unix(folder)], "uninstaller-choice-unticked")
    s.wait_for("the running copy to end", lambda: not s.windows("pinewick.exe"), timeout=60)
    check(w.reg_values(UNINSTALL_KEY) is None, "the Uninstall entry is still there")
    left = sorted(os.listdir(settings)) if os.path.isdir(settings) else []
    check(left == ["pinewick.ini"], f"{w.roaming}\\Pinewick holds {left}, not the saved settings")
    print("uninstalled by its pages, the box unticked: the settings stayed")

    # Ticked: they go too.
    w.install(setup)
    command = w.reg_values(UNINSTALL_KEY)["UninstallString"][1]
    uninstall_by_pages(s, w, command, True, [w.unix(folder), settings], "uninstaller-choice-ticked")
    check(w.reg_values(UNINSTALL_KEY) is None, "the Uninstall entry is still there")
    print("uninstalled by its pages, the box ticked: the settings went too")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("case", choices=["silent", "pages"])
    ap.add_argument("--cpack", required=True)
    ap.add_argument("--config", required=True, help="the build's CPackConfig.cmake")
    ap.add_argument("--version", required=True)
    ap.add_argument("--exe", required=True, help="the build's pinewick.exe")
    ap.add_argument("--wine-run", required=True)
    ap.add_argument("--prefix", required=True)
    ap.add_argument("--probe", required=True)
    ap.add_argument("--work", required=True)
    a = ap.parse_args()

    shutil.rmtree(a.work, ignore_errors=True)
    os.makedirs(a.work)
    setup = cpack_package(a.cpack, a.config, "NSIS", os.path.join(a.work, "nsis"), "pinewick-*-setup.exe")
    check(os.path.basename(setup) == f"pinewick-{a.version}-windows-x64-setup.exe",
          f"the installer is {os.path.basename(setup)}")
    with open(a.exe, "rb") as f:
        exe_data = f.read()
    with open(setup, "rb") as f:
        setup_data = f.read()
    setup_icons = icon_groups(setup_data)
    # Windows asks for no administrator for a program that runs as its invoker.
    check('level="asInvoker"' in manifest(setup_data), "the installer's manifest asks for more than the user")
    program_icons = icon_groups(exe_data)
    check(setup_icons and sorted(setup_icons[0]) == sorted(program_icons[0]),
          "the installer's icon is not the program's")
    print(f"{os.path.basename(setup)}: {os.path.getsize(setup)} bytes, "
          f"sha256 {hashlib.sha256(setup_data).hexdigest()}")

    s = WineSession(a.wine_run, a.prefix, a.probe, os.path.join(a.work, "wine"))
    # The shortcuts stay in the prefix: no menu entries in the desktop of whoever runs the test.
    s.env["WINEDLLOVERRIDES"] += ",winemenubuilder.exe=d"
    s.env["XDG_DATA_HOME"] = os.path.join(a.work, "xdg")
    try:
        {"silent": silent, "pages": pages}[a.case](s, Installs(s), setup, a.version, exe_data)
    finally:
        s.close()


if __name__ == "__main__":
    run(main)
