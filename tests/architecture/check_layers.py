#!/usr/bin/env python3
"""Fails on an include or a link that runs against the layering of the house.

    app -> scene -> {snow, settings} -> model -> engine -> runtime <- platform/*

The platform wing: platform/common (no OS at all) below every backend, platform/os/<os>
(the operating system's services) below the backends of that system alone.

Each rule has a name, printed with every violation, so a failure says what it broke.
Run: check_layers.py [--root DIR]   (exit status 1 when anything runs against the order)
"""
import argparse
import pathlib
import re
import sys

# The portable layers, lowest first. A file may include its own folder or a lower rank.
RANK = {"runtime": 0, "engine": 1, "model": 2, "snow": 3, "settings": 3, "scene": 4, "app": 5}
PORTABLE = ("runtime", "engine", "model", "snow", "settings", "scene")
BACKENDS = ("sim", "x11", "wayland", "win32", "common", "posix", "windows")
# Which backends stand on which operating system's services. The simulated backend
# stands for either, as its host is.
OS_OF = {"os/posix": ("sim", "x11", "wayland"), "os/windows": ("sim", "win32")}
TARGET = {"runtime": "pw_runtime", "engine": "pw_engine", "model": "pw_model", "snow": "pw_snow",
          "settings": "pw_settings", "scene": "pw_scene"}

OS_HEADER = re.compile(
    r"^(windows\.h|winsock2?\.h|shellapi\.h|shlobj\.h|commctrl\.h|io\.h|process\.h|direct\.h|"
    r"unistd\.h|fcntl\.h|dirent\.h|pthread\.h|signal\.h|dlfcn\.h|pwd\.h|poll\.h|"
    r"sys/.*|X11/.*|Xft/.*|fontconfig/.*)$", re.IGNORECASE)
OS_BRANCH = re.compile(r"^\s*#\s*(if|ifdef|ifndef|elif)\b.*\b(_WIN32|_WIN64|__linux__|__unix__|__APPLE__|_MSC_VER)\b")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCES = (".h", ".hpp", ".cpp", ".cc", ".c")


def place(rel: pathlib.PurePosixPath):
    """(layer, backend) of a file in the tree, or None for tests, tools and the rest."""
    top = rel.parts[0]
    if top in RANK:
        return top, None
    if top == "platform" and len(rel.parts) > 3 and rel.parts[1] == "os":
        return "platform", "os/" + rel.parts[2]
    if top == "platform" and len(rel.parts) > 2:
        return "platform", rel.parts[1]
    return None


def wing(parts):
    """The part of the platform wing an include names: a backend, "common" or "os/<os>"."""
    if len(parts) > 3 and parts[1] == "os":
        return "os/" + parts[2]
    return parts[1]


def check_include(rel, layer, backend, target, quoted):
    """The name of the rule this include breaks, or None."""
    if not quoted:
        if (layer in PORTABLE) and OS_HEADER.match(target):
            return "no-os-header: portable code reaches the OS only through runtime/Platform.h"
        if backend == "common" and OS_HEADER.match(target):
            return "no-os-header: platform/common is the logic every backend shares, with no OS under it"
        return None
    parts = pathlib.PurePosixPath(target).parts
    if len(parts) < 2:
        return None  # a file beside this one
    to = parts[0]
    if to == "tests":
        return "no-test-code: the program never includes the tests"
    if to == "engine" and parts[1] == "internal" and layer != "engine":
        return "engine-private: mod_RGN_Proc is the engine's own; call mod_RGN_UserFunction"
    if layer == "platform":
        if to == "runtime":
            return None
        if to == "platform" and len(parts) > 2:
            there = wing(parts)
            if there == backend:
                return None
            if there == "common":
                return None
            if backend == "common":
                return "common-below-all: platform/common includes no backend and no OS service"
            if there in OS_OF:
                if backend in OS_OF[there]:
                    return None
                if backend.startswith("os/"):
                    return "common-below-all: one OS's services include no other's"
                return f"os-of-its-backends: {there}/ serves only the backends of that system"
            return "backend-twins: a backend includes no other backend"
        return "backend-below-program: a backend includes only runtime/ and its OS"
    if to == "platform":
        if layer == "app":
            return None
        return "program-above-backends: only app/ picks a backend"
    if to not in RANK:
        return None
    if to == layer:
        return None
    if RANK[to] < RANK[layer]:
        return None
    if RANK[to] == RANK[layer]:
        return f"siblings: {layer}/ and {to}/ are side by side and do not include each other"
    return f"downward-only: {layer}/ may not include {to}/, which stands above it"


def check_link(layer, linked):
    for name in linked:
        for folder, target in TARGET.items():
            if name == target and folder != layer and RANK[folder] >= RANK[layer]:
                return f"downward-only-links: {TARGET[layer]} links {name}, which stands above or beside it"
        if name.startswith("pw_") and name[3:] in BACKENDS:
            return f"program-above-backends: {TARGET[layer]} links the backend {name}"
    return None


def violations(root: pathlib.Path):
    found = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in SOURCES or not path.is_file():
            continue
        rel = pathlib.PurePosixPath(path.relative_to(root).as_posix())
        where = place(rel)
        if where is None:
            continue
        layer, backend = where
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if m:
                rule = check_include(rel, layer, backend, m.group(2), m.group(1) == '"')
                if rule:
                    close = ">" if m.group(1) == "<" else '"'
                    found.append(f"{rel}:{number}: #include {m.group(1)}{m.group(2)}{close}: {rule}")
            elif layer in PORTABLE and OS_BRANCH.match(line):
                found.append(f"{rel}:{number}: {line.strip()}: no-os-branch: portable code does not "
                             "branch on the platform; the backend does")
    for layer in PORTABLE:
        cmake = root / layer / "CMakeLists.txt"
        if not cmake.exists():
            continue
        text = cmake.read_text(encoding="utf-8")
        for m in re.finditer(r"target_link_libraries\(\s*(\S+)([^)]*)\)", text):
            rule = check_link(layer, m.group(2).split())
            if rule:
                found.append(f"{layer}/CMakeLists.txt: {rule}")
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=pathlib.Path(__file__).resolve().parents[2])
    root = pathlib.Path(parser.parse_args().root)
    found = violations(root)
    for v in found:
        print(v)
    if found:
        print(f"{len(found)} against the layering: app -> scene -> {{snow, settings}} -> model -> engine -> "
              "runtime <- platform/*")
        return 1
    print("layering kept")
    return 0


if __name__ == "__main__":
    sys.exit(main())
