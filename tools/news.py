#!/usr/bin/env python3
"""Reads NEWS, the one source of each release's date and notes, and writes what the
packages make of it: the Debian changelog and the AppStream <releases> element.

  news.py NEWS --version V --maintainer "Name <addr>" --debian OUT --metainfo OUT

Fails when the newest release in NEWS is not version V, so a version bump cannot
ship without its date and notes."""
import argparse
import datetime
import re
import sys
from xml.sax.saxutils import escape

HEADING = re.compile(r"^Pinewick (\d+\.\d+\.\d+) \((\d{4}-\d{2}-\d{2})\)$")


def parse(text):
    releases, current = [], None
    for line in text.splitlines():
        m = HEADING.match(line)
        if m:
            current = {"version": m[1], "date": datetime.date.fromisoformat(m[2]), "notes": []}
            releases.append(current)
        elif current is not None and line.startswith("  * "):
            current["notes"].append(line[4:].strip())
        elif current is not None and line.startswith("    ") and current["notes"]:
            current["notes"][-1] += " " + line.strip()
        elif current is not None and line.strip():
            raise ValueError(f"NEWS: a line that is neither a heading nor a note: {line!r}")
    if not releases:
        raise ValueError("NEWS: no release")
    for r in releases:
        if not r["notes"]:
            raise ValueError(f"NEWS: release {r['version']} has no notes")
    return releases


def wrap(text, width, first, rest):
    lines, line = [], first
    for word in text.split():
        if len(line) + len(word) + 1 > width and line.strip() not in ("", "*"):
            lines.append(line.rstrip())
            line = rest
        line += word + " "
    lines.append(line.rstrip())
    return lines


def debian(releases, maintainer):
    out = []
    for r in releases:
        out.append(f"pinewick ({r['version']}) unstable; urgency=medium")
        out.append("")
        for note in r["notes"]:
            out.extend(wrap(note, 78, "  * ", "    "))
        out.append("")
        stamp = datetime.datetime.combine(r["date"], datetime.time(12), datetime.timezone.utc)
        out.append(f" -- {maintainer}  {stamp.strftime('%a, %d %b %Y %H:%M:%S +0000')}")
        out.append("")
    return "\n".join(out)


def metainfo(releases):
    out = ["<releases>"]
    for r in releases:
        out.append(f'    <release version="{r["version"]}" date="{r["date"].isoformat()}">')
        out.append("      <description>")
        out.append("        <ul>")
        out.extend(f"          <li>{escape(n)}</li>" for n in r["notes"])
        out.append("        </ul>")
        out.append("      </description>")
        out.append("    </release>")
    out.append("  </releases>")
    return "\n".join(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("news")
    ap.add_argument("--version", required=True)
    ap.add_argument("--maintainer", required=True)
    ap.add_argument("--debian", required=True)
    ap.add_argument("--metainfo", required=True)
    args = ap.parse_args()
    try:
        releases = parse(open(args.news, encoding="utf-8").read())
    except (OSError, ValueError) as e:
        sys.exit(str(e))
    if releases[0]["version"] != args.version:
        sys.exit(f"NEWS: the newest release is {releases[0]['version']}, the program is {args.version}: "
                 "add its date and notes to NEWS")
    open(args.debian, "w", encoding="utf-8").write(debian(releases, args.maintainer))
    open(args.metainfo, "w", encoding="utf-8").write(metainfo(releases))
    print(releases[0]["date"].isoformat())


if __name__ == "__main__":
    main()
