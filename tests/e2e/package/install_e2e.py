#!/usr/bin/env python3
"""`make install` and `make uninstall` from source, into a staging folder (DESTDIR):
everything a user needs is put in place under PREFIX, the installed program runs, and
the uninstall leaves none of Pinewick's files and none of its own folders."""
import argparse
import os
import subprocess
import sys
from pathlib import Path

ap = argparse.ArgumentParser()
ap.add_argument("--source", required=True)
ap.add_argument("--work", required=True)
ap.add_argument("--version", required=True)
args = ap.parse_args()
work = Path(args.work)
subprocess.run(["rm", "-rf", str(work)], check=True)
stage, build = work / "stage", work / "build"
env = dict(os.environ, DESTDIR=str(stage))
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def make(target):
    r = subprocess.run(["make", "-C", args.source, "--no-print-directory", target, "PREFIX=/usr",
                        f"INSTALL_BUILD={build}", "JOBS=4"], env=env, capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit(f"make {target} failed:\n{r.stdout[-3000:]}\n{r.stderr[-3000:]}")


make("install")
usr = stage / "usr"
program = usr / "games/pinewick"
check(os.access(program, os.X_OK), "the program is installed in /usr/games")
for rel in ["share/pinewick/installed", "share/applications/pinewick.desktop", "share/metainfo/org.pinewick.pinewick.metainfo.xml",
            "share/man/man6/pinewick.6.gz", "share/icons/hicolor/48x48/apps/pinewick.png",
            "share/doc/pinewick/changelog.gz"]:
    check((usr / rel).is_file(), f"installed: /usr/{rel}")
if program.exists():
    r = subprocess.run([str(program), "--version"], capture_output=True, text=True)
    check(r.returncode == 0 and r.stdout.strip() == f"pinewick {args.version}",
          f"the installed program answers --version: {r.stdout!r}")
installed = sorted(str(p.relative_to(stage)) for p in stage.rglob("*") if p.is_file())

make("uninstall")
left = sorted(str(p.relative_to(stage)) for p in stage.rglob("*") if p.is_file())
check(not left, f"files left after uninstall: {left}")
for rel in ["share/pinewick", "share/doc/pinewick"]:
    check(not (usr / rel).exists(), f"folder left after uninstall: /usr/{rel}")
check(len(installed) >= 10, f"what was installed: {installed}")

print("\n".join(f"FAILED: {f}" for f in failures) or f"passed: {len(installed)} files installed and removed")
sys.exit(1 if failures else 0)
