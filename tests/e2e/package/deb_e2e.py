#!/usr/bin/env python3
"""The .deb as a user gets it: built by CPack from this build, clean of lintian
errors, unpacked into a scratch root, with a valid desktop entry, crisp icons of the
sizes they claim, valid AppStream data and a manual page that renders without
warnings; the installed program answers --help and --version without a display and
shows its tree on a private Xvfb, keeping its settings in the per-user folder only
(a copy of it without the install's marker keeps them beside itself).
"""
import argparse
import configparser
import glob
import gzip
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import Display, Failure, check, end, run, wait_for  # noqa: E402

ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
# The side of the uniform pixel blocks of each size: the art's pixels, or for 48 the
# pixels of the 24-pixel picture, repeated; smaller sizes are reductions of the art.
BLOCK = {16: 1, 24: 1, 32: 1, 48: 2, 64: 2, 128: 4, 256: 8}


def sh(args, env=None, **kw):
    return subprocess.run(args, capture_output=True, text=True, env=env, **kw)


def build_deb(cpack, config, out):
    shutil.rmtree(out, ignore_errors=True)
    r = sh([cpack, "-G", "DEB", "--config", config, "-B", out])
    check(r.returncode == 0, f"cpack failed:\n{r.stdout}\n{r.stderr}")
    debs = glob.glob(os.path.join(out, "pinewick_*.deb"))
    check(len(debs) == 1, f"cpack made {debs}, not one pinewick_*.deb")
    return debs[0]


def check_control(deb, version):
    fields = {}
    for name in ("Package", "Version", "Architecture", "Depends", "Maintainer", "Section"):
        fields[name] = sh(["dpkg-deb", "-f", deb, name]).stdout.strip()
    print("control:", fields)
    check(fields["Package"] == "pinewick", f"package name {fields['Package']!r}")
    check(fields["Section"] == "games", f"section {fields['Section']!r}: a game's is games")
    check(fields["Version"] == version, f"package version {fields['Version']!r}, the build's is {version!r}")
    check(os.path.basename(deb) == f"pinewick_{version}_{fields['Architecture']}.deb", f"file name {deb}")
    depends = [alt.strip() for alt in fields["Depends"].split(",")]
    names = {re.split(r"[\s(]", d)[0] for d in depends}
    # From the libraries the program links (dpkg-shlibdeps), and a Japanese face.
    for lib in ("libx11-6", "libxext6", "libxft2", "libfontconfig1"):
        check(lib in names, f"Depends lacks {lib}: {fields['Depends']}")
    check(any("fonts-ipafont-gothic" in d or "fonts-noto-cjk" in d for d in depends),
          f"Depends names no Japanese font: {fields['Depends']}")


def check_lintian(deb):
    if not shutil.which("lintian"):
        print("lintian is not installed: not checked")
        return
    r = sh(["lintian", "--tag-display-limit", "0", "--display-info", deb])
    print("lintian:", r.stdout.strip() or "no tags")
    errors = [line for line in r.stdout.splitlines() if line.startswith("E:")]
    check(not errors, "lintian errors:\n" + "\n".join(errors))
    # The program is built with Debian's hardening flags.
    hardening = [line for line in r.stdout.splitlines() if ": hardening-" in line]
    check(not hardening, "lintian finds hardening missing:\n" + "\n".join(hardening))
    check(r.returncode == 0, f"lintian failed (status {r.returncode}): {r.stderr}")


def read_rgba(path):
    """(width, height, [(r, g, b, a)]) decoded by ImageMagick, not by our own writer."""
    size = sh(["identify", "-format", "%w %h", path])
    check(size.returncode == 0, f"{path} is not a picture ImageMagick reads: {size.stderr}")
    w, h = map(int, size.stdout.split())
    raw = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], capture_output=True, check=True).stdout
    check(len(raw) == w * h * 4, f"{path}: {len(raw)} bytes of pixels for {w} x {h}")
    return w, h, [tuple(raw[i:i + 4]) for i in range(0, len(raw), 4)]


def check_icons(root, art_path):
    aw, ah, art = read_rgba(art_path)
    background = art[0]
    colours = {p[:3] for p in art if p != background}
    art_cover = sum(p != background for p in art) / len(art)
    themes = os.path.join(root, "usr/share/icons/hicolor")
    found = sorted(os.listdir(themes))
    check(found == sorted(f"{s}x{s}" for s in ICON_SIZES), f"hicolor sizes {found}")
    for size in ICON_SIZES:
        path = os.path.join(themes, f"{size}x{size}", "apps", "pinewick.png")
        w, h, px = read_rgba(path)
        check((w, h) == (size, size), f"{path} is {w} x {h}, in the folder for {size} x {size}")
        check(all(p[3] in (0, 255) for p in px), f"{size} px: partly transparent pixels (blurred edges)")
        opaque = {p[:3] for p in px if p[3] == 255}
        check(opaque <= colours, f"{size} px: colours that are not the art's: {sorted(opaque - colours)[:4]}")
        cover = sum(p[3] == 255 for p in px) / len(px)
        check(abs(cover - art_cover) < 0.15 * art_cover,
              f"{size} px: {cover:.0%} of the icon is opaque, {art_cover:.0%} of the art")
        b = BLOCK[size]
        for y in range(size):
            for x in range(size):
                if px[y * size + x] != px[(y - y % b) * size + (x - x % b)]:
                    raise Failure(f"{size} px: the {b} x {b} block at {x - x % b},{y - y % b} is not one colour")
        if size % aw == 0:
            k = size // aw
            for y in range(ah):
                for x in range(aw):
                    want = art[y * aw + x]
                    got = px[(y * k) * size + x * k]
                    ok = got[3] == 0 if want == background else got == want[:3] + (255,)
                    check(ok, f"{size} px: block {x},{y} is {got}, the art's pixel is {want}")
    print("icons: sizes, transparency, colours and pixel blocks as claimed")


def check_desktop_entry(root):
    path = os.path.join(root, "usr/share/applications/pinewick.desktop")
    check(os.path.isfile(path), "no usr/share/applications/pinewick.desktop")
    if shutil.which("desktop-file-validate"):
        r = sh(["desktop-file-validate", path])
        check(r.returncode == 0 and not r.stdout.strip(), f"desktop-file-validate: {r.stdout}{r.stderr}")
        print("desktop-file-validate: no complaints")
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(path, encoding="utf-8")
    d = entry["Desktop Entry"]
    for key in ("Name", "Name[ja]", "Comment", "Comment[ja]", "Icon", "Categories", "Exec", "TryExec"):
        check(d.get(key), f"the desktop entry has no {key}")
    check(re.search(r"[\u3040-\u30ff\u4e00-\u9fff]", d["Comment[ja]"]), "Comment[ja] is not Japanese")
    program = d["Exec"].split()[0]
    check(d["TryExec"] == program, f"TryExec={d['TryExec']} is not the program of Exec={d['Exec']}")
    # A game's program is in /usr/games; named by its full path, which KDE matches
    # against the running program before it shows it other programs' windows.
    check(program == "/usr/games/pinewick" and os.access(os.path.join(root, program.lstrip("/")), os.X_OK),
          f"Exec={program} is not the program in /usr/games")
    check("org_kde_plasma_window_management" in d.get("X-KDE-Wayland-Interfaces", "").split(","),
          f"the desktop entry does not ask KDE for its window management: {dict(d)}")
    check(os.path.isfile(os.path.join(root, "usr/share/icons/hicolor/48x48/apps", d["Icon"] + ".png")),
          f"Icon={d['Icon']} is not among the icons")


def check_metainfo(root, version):
    files = glob.glob(os.path.join(root, "usr/share/metainfo/*.metainfo.xml"))
    check(len(files) == 1, f"metainfo files: {files}")
    if shutil.which("appstreamcli"):
        r = sh(["appstreamcli", "validate", "--no-net", "--pedantic", files[0]])
        check(r.returncode == 0, f"appstreamcli validate:\n{r.stdout}{r.stderr}")
        print("appstreamcli validate:", r.stdout.strip().splitlines()[-1])
    component = ET.parse(files[0]).getroot()
    check(os.path.basename(files[0]) == component.findtext("id") + ".metainfo.xml", "file not named after its id")
    launchable = component.findtext("launchable")
    check(os.path.isfile(os.path.join(root, "usr/share/applications", launchable)),
          f"launchable {launchable} is not installed")
    releases = [r.get("version") for r in component.iter("release")]
    check(releases and releases[0] == version, f"newest AppStream release {releases[:1]}, the build is {version}")


def check_manual(root, program, version):
    path = os.path.join(root, "usr/share/man/man6/pinewick.6.gz")
    check(os.path.isfile(path), "no usr/share/man/man6/pinewick.6.gz")
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80", MANROFFSEQ="")
    # As lintian reads manual pages.
    r = sh(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", path], env=env)
    check(r.returncode == 0 and not r.stderr.strip(), f"the manual page does not render cleanly:\n{r.stderr}")
    text = sh(["man", "-l", "-P", "cat", path], env=env).stdout
    text = re.sub(r".\x08", "", text)
    for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "ENVIRONMENT", "FILES"):
        check(re.search(rf"^{heading}$", text, re.M), f"the manual page has no {heading} section")
    check(f"Pinewick {version}" in text, f"the manual page is not of version {version}")
    check("~/.config/pinewick/pinewick.ini" in text, "the manual page does not say where the settings live")
    options = text.split("\nOPTIONS\n")[1].split("\nEXIT STATUS\n")[0]
    named = set(re.findall(r"(?<![\w-])(--?[a-z][-a-z]*|--)(?![\w-])", options))
    check({"--help", "--version"} <= named, f"the manual's options: {sorted(named)}")
    # Every option the manual describes, the program takes (no display: those that start it end at once).
    quiet = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    takes_a_value = {"--settings": os.path.join(root, "no-such-folder", "p.ini"), "--backend": "x11"}
    for option in sorted(named):
        r = sh([program, option] + ([takes_a_value[option]] if option in takes_a_value else []), env=quiet, timeout=20)
        check(r.returncode != 2, f"the manual describes {option}, but the program refuses it: {r.stderr}")
    zipped = os.path.join(root, "usr/share/doc/pinewick/changelog.gz")
    with gzip.open(zipped, "rt") as f:
        first = f.readline()
    check(first.startswith(f"pinewick ({version})"), f"the changelog begins {first!r}")


def check_command_line(program, version):
    quiet = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    r = sh([program, "--version"], env=quiet, timeout=20)
    check((r.returncode, r.stdout, r.stderr) == (0, f"pinewick {version}\n", ""), f"--version: {r}")
    r = sh([program, "--help"], env=quiet, timeout=20)
    check(r.returncode == 0 and r.stdout.startswith("Usage: pinewick"), f"--help: {r}")
    check("~/.config/pinewick" in r.stdout, f"--help does not say where the settings live:\n{r.stdout}")
    # The packaged program is an installed copy: its settings are the user's alone.
    check("nowhere else" in r.stdout and "beside the program" not in r.stdout,
          f"--help of the installed program names a place beside it:\n{r.stdout}")
    r = sh([program, "--frobnicate", "1224"], env=quiet, timeout=20)
    check(r.returncode == 2 and not r.stdout, f"an unknown option: status {r.returncode}, output {r.stdout!r}")
    check(r.stderr.startswith("pinewick: unknown option '--frobnicate'\nUsage: pinewick"), f"stderr {r.stderr!r}")


def start_and_end(program, home, display, log_path, what):
    """Starts the program as a user would, waits for its tree, ends it as a logout does."""
    os.makedirs(home, exist_ok=True)
    env = {k: v for k, v in os.environ.items() if k not in ("XDG_CONFIG_HOME", "XDG_RUNTIME_DIR")}
    env.update(DISPLAY=display.name, HOME=home)
    with open(log_path, "w") as log:
        p = subprocess.Popen([program, "1224"], env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        def tree():
            if p.poll() is not None:
                with open(log_path) as f:
                    raise Failure(f"{what} ended with status {p.returncode}: {f.read()}")
            return sh(["xdotool", "search", "--onlyvisible", "--classname", "^frmTree$"], env=env).stdout.split()
        found = wait_for(f"the tree window of {what}", tree, timeout=30)
        print(f"{what} shows its tree: window {found[0]}")
    finally:
        end(p)
    check(p.returncode == 0, f"{what} ended with status {p.returncode}")


def check_starts(program, work):
    """The installed program, run by root as CI runs it, keeps its settings in the
    per-user folder and creates nothing beside itself; the same program copied to a
    folder of its own (no install's marker: a portable copy) keeps them beside itself."""
    bin_folder = os.path.dirname(program)
    before = sorted(os.listdir(bin_folder))
    with Display() as display:
        home = os.path.join(work, "home")
        start_and_end(program, home, display, os.path.join(work, "pinewick.log"), "the installed program")
        after = sorted(os.listdir(bin_folder))
        check(after == before, f"the installed program made files beside itself: {sorted(set(after) - set(before))}")
        ini = os.path.join(home, ".config", "pinewick", "pinewick.ini")
        check(os.path.isfile(ini), f"the installed program's scene is not in {ini}")
        with open(ini, encoding="latin-1") as f:
            check("[ItemTree]" in f.read(), f"{ini} holds no scene")
        check(os.stat(os.path.dirname(ini)).st_mode & 0o777 == 0o700, "the per-user folder is not private")
        print(f"the installed program kept its settings in {os.path.relpath(ini, work)}, nothing beside itself")

        portable = os.path.join(work, "portable")
        os.makedirs(portable)
        shutil.copy(program, portable)
        other_home = os.path.join(work, "home-portable")
        start_and_end(os.path.join(portable, "pinewick"), other_home, display, os.path.join(work, "portable.log"),
                      "a portable copy")
        check(os.path.isfile(os.path.join(portable, "pinewick.ini")), "a portable copy kept no settings beside itself")
        check(not os.path.exists(os.path.join(other_home, ".config")),
              f"a portable copy made a per-user folder: {os.listdir(other_home)}")
        print("a portable copy kept its settings beside itself and made no per-user folder")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cpack", required=True)
    ap.add_argument("--config", required=True, help="the build's CPackConfig.cmake")
    ap.add_argument("--version", required=True)
    ap.add_argument("--icon", required=True, help="pictures/icon.bmp")
    ap.add_argument("--work", required=True)
    a = ap.parse_args()
    shutil.rmtree(a.work, ignore_errors=True)
    os.makedirs(a.work)

    deb = build_deb(a.cpack, a.config, os.path.join(a.work, "deb"))
    check_control(deb, a.version)
    check_lintian(deb)
    root = os.path.join(a.work, "root")
    subprocess.run(["dpkg", "-x", deb, root], check=True)
    program = os.path.join(root, "usr/games/pinewick")
    check(not os.path.exists(os.path.join(root, "usr/bin")), "nothing of a game's in usr/bin")
    for rel in ("usr/games/pinewick", "usr/share/pinewick/installed", "usr/share/doc/pinewick/README.md",
                "usr/share/doc/pinewick/LICENSE",
                "usr/share/doc/pinewick/copyright"):
        check(os.path.isfile(os.path.join(root, rel)), f"the package lacks {rel}")
    with open(os.path.join(root, "usr/share/doc/pinewick/LICENSE")) as f:
        licence = f.read()
    check(licence.startswith("MIT License") and "Pinewick developers" in licence, "LICENSE is not the MIT licence")
    check_desktop_entry(root)
    check_icons(root, a.icon)
    check_metainfo(root, a.version)
    check_manual(root, program, a.version)
    check_command_line(program, a.version)
    check_starts(program, a.work)


if __name__ == "__main__":
    run(main)
