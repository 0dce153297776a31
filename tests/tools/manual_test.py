#!/usr/bin/env python3
"""The manual page keeps up with the program: every option and every menu item that
`pinewick --help` lists (in Japanese, the captions the manual gives) is in it."""
import os
import re
import subprocess
import sys

program, manual = sys.argv[1], sys.argv[2]
env = dict(os.environ, LANGUAGE="ja", LC_ALL="C.UTF-8")
help_text = subprocess.run([program, "--help"], env=env, capture_output=True, text=True, check=True).stdout
page = open(manual, encoding="utf-8").read().replace("\\-", "-")

options = set(re.findall(r"(?m)^\s+(--?[a-z][a-z-]*|MMDD)\b", help_text))
options |= set(re.findall(r"--[a-z]+", help_text.split("\n\n")[0]))  # the usage lines
# The menus: the indented lines of the two menu listings.
menus = help_text.split("ツリーのメニュー")[1].split("\n\n")[0]
captions = [line.strip() for line in menus.splitlines()[1:] if line.startswith("  ")]

missing = [o for o in sorted(options) if o not in page] + [c for c in captions if c not in page]
assert len(captions) >= 15 and len(options) >= 5, f"read too little from --help: {captions} {options}"
if missing:
    print("the manual page lacks:", ", ".join(missing))
    sys.exit(1)
print(f"the manual names all {len(options)} options and {len(captions)} menu items")
