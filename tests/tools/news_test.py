#!/usr/bin/env python3
"""tools/news.py: NEWS is the one source of a release's date and notes."""
import subprocess
import sys
import tempfile
from pathlib import Path

news_py = sys.argv[1]
failures = []


def run(text, version):
    with tempfile.TemporaryDirectory() as d:
        news = Path(d) / "NEWS"
        news.write_text(text, encoding="utf-8")
        r = subprocess.run([sys.executable, "-B", news_py, str(news), "--version", version,
                            "--maintainer", "Dev <dev@example.invalid>",
                            "--debian", f"{d}/changelog", "--metainfo", f"{d}/releases.xml"],
                           capture_output=True, text=True)
        out = {}
        for name in ("changelog", "releases.xml"):
            p = Path(d) / name
            out[name] = p.read_text(encoding="utf-8") if p.exists() else None
        return r, out


def expect(what, ok):
    if not ok:
        failures.append(what)


GOOD = """Intro text above the first release is ignored.

Pinewick 1.3.0 (2027-01-02)

  * Snow & lights <faster>: a note that is long enough to be wrapped over two lines
    of the changelog when it is written out.

Pinewick 1.2.0 (2026-12-20)

  * First.
"""
r, out = run(GOOD, "1.3.0")
expect(f"a good NEWS is read ({r.stderr})", r.returncode == 0 and r.stdout.strip() == "2027-01-02")
cl = out["changelog"] or ""
expect("the changelog starts with the newest release", cl.startswith("pinewick (1.3.0) unstable; urgency=medium"))
expect("both releases in the changelog, newest first", cl.find("(1.3.0)") < cl.find("(1.2.0)") and "(1.2.0)" in cl)
expect("Debian's date form", " -- Dev <dev@example.invalid>  Sat, 02 Jan 2027 12:00:00 +0000" in cl)
expect("changelog lines fit 80 columns", all(len(line) <= 80 for line in cl.splitlines()))
rel = out["releases.xml"] or ""
expect("the release's notes in AppStream, escaped",
       '<release version="1.3.0" date="2027-01-02">' in rel and "Snow &amp; lights &lt;faster&gt;" in rel)

for name, text, version in [
    ("a version NEWS does not describe", GOOD, "1.4.0"),
    ("an older version than NEWS's newest", GOOD, "1.2.0"),
    ("a stray line", GOOD.replace("  * First.", "First."), "1.3.0"),
    ("a release without notes", "Pinewick 1.3.0 (2027-01-02)\n", "1.3.0"),
    ("an impossible date", GOOD.replace("2027-01-02", "2027-02-30"), "1.3.0"),
    ("no release at all", "nothing here\n", "1.3.0"),
]:
    r, out = run(text, version)
    expect(f"refused: {name}", r.returncode != 0 and out["changelog"] is None)

print("\n".join(f"FAILED: {f}" for f in failures) or "news: all cases passed")
sys.exit(1 if failures else 0)
