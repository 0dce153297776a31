#!/usr/bin/env python3
"""Writes app/linux-hot-code.ld: the code the X11 program runs in the measured case (a
tree with twelve lights and snow, as bench/side_by_side.sh runs it), gathered in one
place at the front of the program's code.

The kernel maps a program's file pages in blocks of 64 KB around each page it touches,
so code run now and then, spread across the whole file, made every block of it resident.
Gathered, the code a running tree uses fills a few blocks, and the rest (menus,
dialogs, the Wayland backend, the tray) stays unmapped until it is used.

  tools/hot_code.py [--build build/linux] [--seconds 10] [--out app/linux-hot-code.ld]

Needs valgrind and Xvfb; the program must be built (its link writes pinewick.map).
Run it again when much code moved: names no longer there are ignored by the linker, and
new code missing from the list only costs memory, never correctness.
"""
import argparse
import os
import re
import signal
import subprocess
import sys
import tempfile
import time


def settings_text():
    """The bench's settings: the tree, and the lights of slots 20..31 on it."""
    lines = ["[ItemTree]", "TYPE=Tree", "FREE=OFF"]
    for i in range(12):
        lines += [f"[Item{20 + i}]", "INBOX=False", f"X={(8 + (i % 4) * 7) * 15}", f"Y={(28 + (i // 4) * 11) * 15}"]
    return "\r\n".join(lines) + "\r\n"


def start_xvfb(work):
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as f:
        number = f.readline().strip()
    if not number:
        xvfb.kill()
        sys.exit("Xvfb did not start")
    return xvfb, ":" + number


def executed_functions(program, seconds):
    """The names (mangled) of the program's own functions callgrind saw run."""
    with tempfile.TemporaryDirectory() as work:
        xvfb, display = start_xvfb(work)
        try:
            copy = os.path.join(work, "pinewick")
            with open(program, "rb") as src, open(copy, "wb") as dst:
                dst.write(src.read())
            os.chmod(copy, 0o755)
            with open(os.path.join(work, "pinewick.ini"), "w", newline="") as f:
                f.write(settings_text())
            out = os.path.join(work, "callgrind.out")
            env = dict(os.environ, DISPLAY=display, HOME=work, XDG_CONFIG_HOME=os.path.join(work, "config"))
            run = subprocess.Popen(["valgrind", "--tool=callgrind", "--demangle=no", f"--callgrind-out-file={out}",
                                    copy, "1224"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(seconds)
            run.send_signal(signal.SIGTERM)
            run.wait(timeout=60)
            text = subprocess.run(["callgrind_annotate", "--threshold=100", "--auto=no", out], check=True,
                                  capture_output=True, text=True).stdout
        finally:
            xvfb.kill()
            xvfb.wait()
    names = set()
    for line in text.splitlines():
        m = re.match(r"\s*[\d,]+ .*:(\S+) \[(.*)\]$", line)
        # valgrind 3.19 names no object for a program with packed relocations ("???"),
        # but it knows the functions.
        if m and os.path.basename(m.group(2)) in ("pinewick", "???"):
            names.add(m.group(1).split("'")[0])  # callgrind marks recursion depth with 'N
    return names


def symbol_addresses(program):
    addresses = {}
    nm = subprocess.run(["nm", "--defined-only", program], check=True, capture_output=True, text=True).stdout
    for line in nm.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in "tTwWiI":
            addresses.setdefault(parts[2], []).append(int(parts[0], 16))
    return addresses


def input_sections(map_file):
    """(start, end, pattern) of each code section the link placed, from its map: by name
    where the compiler gave each function a section of its own, else by file."""
    sections = []
    with open(map_file) as f:
        text = f.read()
    text = text[text.find("Linker script and memory map"):]

    def add(name, start, size, origin):
        if not (start and size): return
        if name != ".text":
            sections.append((start, start + size, f"*({name})"))
            return
        # A whole file's code (the start files): "archive:member" inside an archive.
        m = re.match(r"^(.*)\((.*)\)$", origin)
        where = f"{os.path.basename(m.group(1))}:{m.group(2)}" if m else os.path.basename(origin)
        sections.append((start, start + size, f"*{where}(.text)"))

    pending = None
    for line in text.splitlines():
        m = re.match(r"^ (\.text\S*)(?:\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*))?$", line)
        if m:
            pending = None
            if m.group(2):
                add(m.group(1), int(m.group(2), 16), int(m.group(3), 16), m.group(4))
            else:
                pending = m.group(1)  # a long name: its place is on the next line
            continue
        if pending:
            m = re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
            if m: add(pending, int(m.group(1), 16), int(m.group(2), 16), m.group(3))
            pending = None
    sections.sort()
    return sections


def main():
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=os.path.join(here, "build", "linux"))
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--out", default=os.path.join(here, "app", "linux-hot-code.ld"))
    args = ap.parse_args()
    program = os.path.join(args.build, "pinewick")
    map_file = program + ".map"
    if not os.path.exists(map_file):
        sys.exit(f"no {map_file}: build the program first")

    names = executed_functions(program, args.seconds)
    addresses = symbol_addresses(program)
    sections = input_sections(map_file)
    starts = [s[0] for s in sections]
    import bisect
    hot = set()
    # The start files' code runs before valgrind counts (_start); code without a name of
    # its own comes as its address. std::map's node walks run now and then whatever the
    # run under valgrind happened to call.
    always = {"_start"} | {n for n in addresses if n.startswith(("_ZSt18_Rb_tree_", "_ZSt28_Rb_tree_", "_ZSt29_Rb_tree_"))}
    for name in names | always:
        for a in [int(name, 16)] if name.startswith("0x") else addresses.get(name, []):
            i = bisect.bisect_right(starts, a) - 1
            if i >= 0 and sections[i][0] <= a < sections[i][1]:
                hot.add(sections[i][2])
    # The cold halves of functions stay with the rest.
    hot = sorted(s for s in hot if not s.startswith("*(.text.unlikely"))
    with open(args.out, "w") as f:
        f.write("/* The code the X11 program runs while a tree shows, its lights blink and snow falls,\n"
                "   gathered before the rest (written by tools/hot_code.py; see there why). */\n"
                "SECTIONS\n{\n  .text.running :\n  {\n")
        for s in hot:
            f.write(f"    {s}\n")
        f.write("  }\n}\nINSERT BEFORE .text;\n")
    print(f"{args.out}: {len(hot)} sections of {len(names)} functions run", file=sys.stderr)


if __name__ == "__main__":
    main()
