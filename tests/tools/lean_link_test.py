#!/usr/bin/env python3
"""The Linux program as linked to map little at each start: no maths library, no shared
C++ runtime, the code a running tree uses in one section at the front (tools/hot_code.py)
and, where the linker packs them, the start's relocations as a bitmap.

    lean_link_test.py PROGRAM [--packed-relocations]
"""
import argparse
import re
import subprocess
import sys

# Libraries the program must not load at start, and why.
NOT_NEEDED = {
    "libm.so": "the maths library (its pages cost 300-600 KB at every start; runtime/Numeric has Cosine)",
    "libstdc++.so": "the shared C++ runtime (built in instead)",
    "libgcc_s.so": "the shared libgcc (built in instead)",
}
# Functions every running tree calls, and functions only a menu, a dialog or another
# backend runs (demangled names, matched at their start).
RUNNING = ["main", "pw::common::TimerQueue::fireDue", "pw::x11::X11Platform::doEvents", "pw::RedrawTree()",
           "pw::StepFlake("]
NOT_RUNNING = ["pw::HelpText(", "pw::wayland::CreatePlatform(", "pw::x11::(anonymous namespace)::RunMessageBox("]


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("program")
    ap.add_argument("--packed-relocations", action="store_true")
    a = ap.parse_args()
    failures = []

    dynamic = run("readelf", "-dW", a.program)
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)
    if not needed:
        failures.append("no NEEDED entries read: is it a dynamically linked program?")
    for name in needed:
        for prefix, why in NOT_NEEDED.items():
            if name.startswith(prefix): failures.append(f"it needs {name}: {why}")
    if a.packed_relocations and "(RELR)" not in dynamic:
        failures.append("no packed relocations (DT_RELR), though the linker makes them")

    section = None
    for line in run("readelf", "-SW", a.program).splitlines():
        m = re.match(r"\s*\[\s*\d+\]\s+\.text\.running\s+\S+\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)", line)
        if m: section = (int(m.group(1), 16), int(m.group(1), 16) + int(m.group(2), 16))
    if not section:
        failures.append("no .text.running section (app/linux-hot-code.ld)")
    else:
        places = {}
        for line in run("nm", "-C", "--defined-only", a.program).splitlines():
            m = re.match(r"^([0-9a-f]+) [tTwW] (.*)$", line)
            if m: places.setdefault(m.group(2), []).append(int(m.group(1), 16))

        def inside(prefix):
            found = [p for name, ps in places.items() if name == prefix or name.startswith(prefix) for p in ps]
            if not found: failures.append(f"no function {prefix} in the program")
            return any(section[0] <= p < section[1] for p in found)

        for f in RUNNING:
            if not inside(f): failures.append(f"{f} is outside the running tree's code")
        for f in NOT_RUNNING:
            if inside(f): failures.append(f"{f} is inside the running tree's code")

    for f in failures:
        print("FAILED:", f)
    if not failures: print(f"passed: needs {', '.join(needed)}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
