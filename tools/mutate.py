#!/usr/bin/env python3
"""Mutation testing: do the unit and scenario tests notice a one-line fault?

    tools/mutate.py                      run a deterministic sample of mutants
    tools/mutate.py --list               list the candidates, run nothing
    tools/mutate.py --rerun REPORT       run again the survivors of an earlier report
    tools/mutate.py --rerun REPORT --ids 12,40
    tools/mutate.py --only snow/Snow.cpp --max 0     every candidate of one file
    tools/mutate.py --rev HEAD~3 --resume REPORT     finish a run cut short, on the
                                         sources of the commit it started from

Each mutant changes one line of engine/, scene/, snow/ or settings/ (an operator
swapped, a constant off by one, a statement dropped, a condition negated, two
arguments swapped, a rounding turned into a truncation, ...). The source tree is
copied to a scratch folder (build/mutate/tree by default) so the working tree is
never touched; there the linux preset's unit and scenario test programs are
rebuilt incrementally for every mutant and run with ctest -L 'unit|scenario'.
A mutant is killed when a test fails or times out, survives when all pass, and
is left out of the figures when it does not compile. The file is restored after
every mutant. Results go to a text report and a JSON report (for --rerun).

A developer tool: not part of `make test`.
"""
import argparse
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FOLDERS = ["engine", "scene", "snow", "settings"]
LABELS = "unit|scenario"

# --- candidates ---------------------------------------------------------------------

# Operator swaps: (kind, pattern, replacement). Binary operators are written with a
# space either side in this code base, which keeps templates, pointers and
# includes out of reach.
SWAPS = [
    ("relop", " < ", " <= "), ("relop", " <= ", " < "), ("relop", " > ", " >= "),
    ("relop", " >= ", " > "), ("relop", " == ", " != "), ("relop", " != ", " == "),
    ("relop", " < ", " > "), ("relop", " > ", " < "),
    ("arith", " + ", " - "), ("arith", " - ", " + "), ("arith", " * ", " / "),
    ("arith", " / ", " * "), ("arith", " += ", " -= "), ("arith", " -= ", " += "),
    ("logic", " && ", " || "), ("logic", " || ", " && "),
    ("bool", "true", "false"), ("bool", "false", "true"),
    ("call", "std::floor(", "std::ceil("), ("call", "std::ceil(", "std::floor("),
    ("call", "std::max", "std::min"), ("call", "std::min", "std::max"),
    ("round", "ToInt32(", "std::int32_t("),
]
WORD_SWAPS = {"true", "false"}

DECLARATION_START = re.compile(
    r"^\s*(const\b|constexpr\b|static\b|auto\b|int\b|double\b|float\b|bool\b|char\b|void\b|"
    r"std::|struct\b|class\b|enum\b|using\b|namespace\b|return\b|break\b|continue\b|case\b|"
    r"default\b|template\b|typedef\b|extern\b|inline\b|#|\}|\{|public:|private:|protected:)")
CALL_TWO_ARGS = re.compile(r"\b([A-Za-z_][\w:]*)\(([^(),]+), ([^(),]+)\)")
INT_LITERAL = re.compile(r"(?<![\w.])(\d+)(?![\w.'])")
CONDITION = re.compile(r"\b(if|while)\s*\(")


def mask(line):
    """The code part of a line with string and character literals blanked out."""
    out, i, n = [], 0, len(line)
    while i < n:
        c = line[i]
        if c == "/" and line.startswith("//", i):
            break
        if c in "\"'":
            quote, j = c, i + 1
            while j < n and line[j] != quote:
                j += 2 if line[j] == "\\" else 1
            out.append(quote + " " * (min(j, n) - i - 1) + (quote if j < n else ""))
            i = j + 1
            continue
        out.append(c)
        i += 1
    return "".join(out)


def matching_paren(code, open_at):
    depth = 0
    for k in range(open_at, len(code)):
        if code[k] == "(":
            depth += 1
        elif code[k] == ")":
            depth -= 1
            if depth == 0:
                return k
    return -1


def balanced(code):
    return code.count("(") == code.count(")") and code.count("{") == code.count("}")


def line_candidates(line, code, prev_code, is_header):
    """(kind, column, mutated line, description) for one source line."""
    found = []
    stripped = code.strip()
    if not stripped or stripped.startswith("#") or "static_assert" in code:
        return found

    for kind, old, new in SWAPS:
        start = 0
        while True:
            at = code.find(old, start)
            if at < 0:
                break
            start = at + 1
            if old in WORD_SWAPS and (at > 0 and (code[at - 1].isalnum() or code[at - 1] == "_")
                                      or code[at + len(old):at + len(old) + 1].isalnum()):
                continue
            if old in (" < ", " > ") and ("template" in code or "std::" in code[max(0, at - 30):at]
                                          and "<" in code[at + 3:at + 40] and ">" in code[at + 3:]):
                continue  # a template argument list, not a comparison
            found.append((kind, at, line[:at] + new + line[at + len(old):],
                          "%r -> %r" % (old.strip(), new.strip())))

    for m in INT_LITERAL.finditer(code):
        if code[max(0, m.start() - 2):m.start()] in ("0x", "0X"):
            continue
        value = int(m.group(1))
        for delta in (1, -1):
            if value + delta < 0:
                continue
            found.append(("const", m.start(), line[:m.start()] + str(value + delta) + line[m.end():],
                          "%d -> %d" % (value, value + delta)))

    for m in CONDITION.finditer(code):
        open_at = m.end() - 1
        close = matching_paren(code, open_at)
        if close < 0:
            continue
        cond = line[open_at + 1:close]
        found.append(("negate", open_at, line[:open_at + 1] + "!(" + cond + ")" + line[close:],
                      "%s (c) -> %s (!(c))" % (m.group(1), m.group(1))))

    # In a header, swapped parameters of a declaration are only swapped names.
    for m in () if is_header else CALL_TWO_ARGS.finditer(code):
        a, b = line[m.start(2):m.end(2)], line[m.start(3):m.end(3)]
        if a.strip() == b.strip() or m.group(1) in ("if", "while", "for", "switch", "return"):
            continue
        found.append(("swap", m.start(2), line[:m.start(2)] + b + ", " + a + line[m.end(3):],
                      "%s(%s, %s) -> %s(%s, %s)" % (m.group(1), a, b, m.group(1), b, a)))

    # Dropping a whole statement that starts and ends on this line.
    if is_header:
        return found
    starts_statement = prev_code.rstrip().endswith((";", "{", "}", ":")) or not prev_code.strip()
    if (starts_statement and stripped.endswith(";") and balanced(code)
            and not DECLARATION_START.match(code) and not re.match(r"^\s*[\w:<>]+[&*]?\s+[&*]?\w+\s*[=({;\[]", code)):
        indent = line[:len(line) - len(line.lstrip())]
        found.append(("drop", len(indent), indent + ";", "statement dropped"))
    return found


def candidates(tree, folders, only):
    out = []
    for folder in folders:
        base = os.path.join(tree, folder)
        for dirpath, _, files in os.walk(base):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, tree)
                if only and not any(rel == o or rel.startswith(o.rstrip("/") + "/") for o in only):
                    continue
                with open(path, encoding="utf-8") as f:
                    lines = f.read().split("\n")
                prev_code = ""
                in_block_comment = False
                for number, line in enumerate(lines, 1):
                    if in_block_comment or line.lstrip().startswith("/*"):
                        in_block_comment = "*/" not in line
                        continue
                    code = mask(line)
                    for kind, column, mutated, what in line_candidates(line, code, prev_code, name.endswith(".h")):
                        if mutated != line:
                            out.append({"file": rel, "line": number, "column": column, "kind": kind,
                                        "what": what, "original": line, "mutated": mutated})
                    if code.strip():
                        prev_code = code
    out.sort(key=lambda m: (m["file"], m["line"], m["column"], m["kind"], m["mutated"]))
    for i, m in enumerate(out):
        m["id"] = i
    return out


def sample(every, count, seed):
    """A deterministic choice of `count` candidates that spreads over as many lines as
    it can: one candidate of every line (lines in random order) before a second of any."""
    if not count or len(every) <= count:
        return every
    rng = random.Random(seed)
    by_line = {}
    for m in every:
        by_line.setdefault((m["file"], m["line"]), []).append(m)
    groups = list(by_line.values())
    for g in groups:
        rng.shuffle(g)
    rng.shuffle(groups)
    chosen, depth = [], 0
    while len(chosen) < count:
        for g in groups:
            if depth < len(g) and len(chosen) < count:
                chosen.append(g[depth])
        depth += 1
    return sorted(chosen, key=lambda m: m["id"])


# --- the scratch tree ---------------------------------------------------------------

def source_files(rev):
    """{path: bytes} of the sources to test: the working tree's files (tracked and
    new, not ignored), or those of a commit."""
    def git(*a):
        return subprocess.run(["git"] + list(a), cwd=ROOT, check=True, capture_output=True).stdout
    out = {}
    if rev:
        for rel in filter(None, git("ls-tree", "-r", "-z", "--name-only", rev).decode().split("\0")):
            out[rel] = git("show", "%s:%s" % (rev, rel))
        return out
    for rel in filter(None, git("ls-files", "-co", "--exclude-standard", "-z").decode().split("\0")):
        if os.path.isfile(os.path.join(ROOT, rel)):
            with open(os.path.join(ROOT, rel), "rb") as f:
                out[rel] = f.read()
    return out


def sync_tree(tree, rev=None):
    """Writes the sources into `tree`, only what differs, so the scratch build stays
    incremental, and removes files the sources no longer have (the build folder stays)."""
    files = source_files(rev)
    for dirpath, dirnames, names in os.walk(tree):
        if os.path.relpath(dirpath, tree) == ".":
            dirnames[:] = [d for d in dirnames if d != "build"]
        for name in names:
            rel = os.path.relpath(os.path.join(dirpath, name), tree)
            if rel not in files:
                os.remove(os.path.join(dirpath, name))
    for rel, data in files.items():
        src = os.path.join(ROOT, rel)
        dst = os.path.join(tree, rel)
        if os.path.exists(dst):
            with open(dst, "rb") as f:
                if f.read() == data:
                    continue
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        with open(dst, "wb") as f:
            f.write(data)
        if os.path.exists(src):
            shutil.copymode(src, dst)


def run(cmd, cwd, timeout):
    """Runs cmd in its own process group; (exit status or 'timeout', output)."""
    proc = subprocess.Popen(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            start_new_session=True)
    try:
        out, _ = proc.communicate(timeout=timeout)
        return proc.returncode, out.decode(errors="replace")
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        out, _ = proc.communicate()
        return "timeout", out.decode(errors="replace")


class Tree:
    def __init__(self, path, jobs, test_timeout, rev):
        self.path, self.jobs, self.test_timeout = os.path.abspath(path), jobs, test_timeout
        self.rev = rev
        self.build = os.path.join(self.path, "build", "linux")
        self.targets = None

    def prepare(self):
        os.makedirs(self.path, exist_ok=True)
        sync_tree(self.path, self.rev)
        if not os.path.exists(os.path.join(self.build, "build.ninja")):
            status, out = run(["cmake", "--preset", "linux"], self.path, 600)
            if status != 0:
                sys.exit("configure failed:\n" + out[-3000:])
        status, out = run(["ninja", "-C", self.build, "-t", "targets", "all"], self.path, 60)
        names = set(re.findall(r"^(tests/(?:unit|scenario)_\w+):", out, re.M))
        if not names:
            sys.exit("no unit or scenario test programs in " + self.build)
        self.targets = sorted(names)

    def compile(self):
        return run(["ninja", "-C", self.build, "-j", str(self.jobs)] + self.targets, self.path, 600)

    def test(self):
        # Generous per test (the slowest takes about 3 s); a mutant that loops is killed.
        return run(["ctest", "--test-dir", self.build, "-L", LABELS, "-j", str(self.jobs),
                    "--timeout", str(self.test_timeout), "--stop-on-failure", "--output-on-failure"],
                   self.path, self.test_timeout * 4 + 120)


def first_failure(out):
    """The first test ctest lists as failed (not one it skipped)."""
    failed = out.split("The following tests FAILED:", 1)
    m = re.search(r"^\s*\d+ - (\S+) \(([^)]*)\)", failed[1], re.M) if len(failed) == 2 else None
    return "%s (%s)" % (m.group(1), m.group(2)) if m else ""


def locate(lines, mutant):
    """The line index where the mutant's original text stands now, or None."""
    i = mutant["line"] - 1
    if 0 <= i < len(lines) and lines[i] == mutant["original"]:
        return i
    matches = [k for k, text in enumerate(lines) if text == mutant["original"]]
    return matches[0] if len(matches) == 1 else None


def try_mutant(tree, mutant):
    path = os.path.join(tree.path, mutant["file"])
    with open(path, encoding="utf-8") as f:
        original = f.read()
    lines = original.split("\n")
    at = locate(lines, mutant)
    if at is None:
        return {"status": "stale", "detail": "the original line is no longer there"}
    lines[at] = mutant["mutated"]
    start = time.time()
    try:
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
        status, out = tree.compile()
        if status != 0:
            return {"status": "unbuildable", "detail": "", "seconds": round(time.time() - start, 1)}
        status, out = tree.test()
        if status == "timeout":
            result = {"status": "killed", "detail": "timeout"}
        elif status != 0:
            result = {"status": "killed", "detail": first_failure(out) or "tests failed"}
        else:
            result = {"status": "survived", "detail": ""}
        result["seconds"] = round(time.time() - start, 1)
        return result
    finally:
        with open(path, "w", encoding="utf-8") as f:
            f.write(original)


# --- reports --------------------------------------------------------------------------

def summary(results):
    counts = {}
    for r in results:
        counts[r["status"]] = counts.get(r["status"], 0) + 1
    tried = counts.get("killed", 0) + counts.get("survived", 0)
    score = 100.0 * counts.get("killed", 0) / tried if tried else 0.0
    return ("tried %d: killed %d, survived %d (%.1f %% killed); not built %d, stale %d"
            % (tried, counts.get("killed", 0), counts.get("survived", 0), score,
               counts.get("unbuildable", 0), counts.get("stale", 0)))


def describe(r):
    return "%-11s %s:%d  [%s] %s\n            %s\n         -> %s%s" % (
        r["status"].upper(), r["file"], r["line"], r["kind"], r["what"], r["original"].strip(),
        r["mutated"].strip(), ("\n            " + r["detail"]) if r.get("detail") else "")


def write_reports(results, args, elapsed):
    results = sorted(results, key=lambda r: r["id"])
    with open(args.report, "w", encoding="utf-8") as f:
        json.dump({"summary": summary(results), "seed": args.seed, "elapsed_s": round(elapsed),
                   "mutants": results}, f, indent=1, ensure_ascii=False)
    text = os.path.splitext(args.report)[0] + ".txt"
    with open(text, "w", encoding="utf-8") as f:
        f.write(summary(results) + "  in %d s\n\n" % elapsed)
        for status in ("survived", "killed", "unbuildable", "stale"):
            for r in results:
                if r["status"] == status:
                    f.write("#%d %s\n" % (r["id"], describe(r)))
    return text


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--folders", nargs="+", default=FOLDERS)
    p.add_argument("--only", nargs="+", help="files or folders (relative to the root) to mutate")
    p.add_argument("--max", type=int, default=450, help="sample size; 0 = every candidate")
    p.add_argument("--seed", type=int, default=10)
    p.add_argument("--jobs", type=int, default=8)
    p.add_argument("--test-timeout", type=int, default=30, help="seconds per test")
    p.add_argument("--minutes", type=float, default=40, help="start no mutant after this long")
    p.add_argument("--work", default=os.path.join(ROOT, "build", "mutate"))
    p.add_argument("--report", help="JSON report (default: <work>/report.json)")
    p.add_argument("--list", action="store_true")
    p.add_argument("--rerun", help="a JSON report whose mutants to run again")
    p.add_argument("--status", default="survived", help="with --rerun: the mutants of this status")
    p.add_argument("--ids", help="with --rerun: only these ids (comma-separated)")
    p.add_argument("--resume", help="a JSON report of this same selection: run only what it lacks")
    p.add_argument("--rev", help="test the sources of this commit instead of the working tree")
    args = p.parse_args()
    # Stopped from outside: still put the mutated file back (try_mutant's finally).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped"))
    args.jobs = max(1, min(args.jobs, 8))
    args.work = os.path.abspath(args.work)
    args.report = os.path.abspath(args.report or os.path.join(args.work, "report.json"))

    tree = Tree(os.path.join(args.work, "tree"), args.jobs, args.test_timeout, args.rev)
    if args.rerun:
        with open(args.rerun, encoding="utf-8") as f:
            earlier = json.load(f)["mutants"]
        ids = {int(i) for i in args.ids.split(",")} if args.ids else None
        chosen = [{k: m[k] for k in ("id", "file", "line", "column", "kind", "what", "original", "mutated")}
                  for m in earlier if (ids is None and m["status"] == args.status) or (ids and m["id"] in ids)]
        if args.report == args.rerun:
            sys.exit("--report must differ from the report being rerun")
    else:
        os.makedirs(tree.path, exist_ok=True)
        sync_tree(tree.path, args.rev)
        every = candidates(tree.path, args.folders, args.only)
        chosen = sample(every, args.max, args.seed)
        print("%d candidates, %d chosen (seed %d)" % (len(every), len(chosen), args.seed), flush=True)
        if args.list:
            for m in chosen:
                print("#%d %s:%d [%s] %s\n    %s" % (m["id"], m["file"], m["line"], m["kind"], m["what"],
                                                    m["mutated"].strip()))
            return 0

    tree.prepare()
    status, out = tree.compile()
    if status != 0:
        sys.exit("the unmutated tree does not build:\n" + out[-3000:])
    status, out = tree.test()
    if status != 0:
        sys.exit("the unmutated tree fails its tests:\n" + out[-3000:])

    # Run in a seeded random order, so that a run cut short by --minutes still
    # leaves a fair sample of every folder.
    order = list(chosen)
    random.Random(args.seed + 1).shuffle(order)
    results = []
    if args.resume:
        with open(args.resume, encoding="utf-8") as f:
            results = [m for m in json.load(f)["mutants"] if m["status"] != "stale"]
        done = {(m["file"], m["line"], m["mutated"]) for m in results}
        order = [m for m in order if (m["file"], m["line"], m["mutated"]) not in done]
        print("%d already tried, %d to go" % (len(results), len(order)), flush=True)
    start = time.time()
    for n, mutant in enumerate(order, 1):
        if time.time() - start > args.minutes * 60:
            print("time is up after %d mutants" % (n - 1), flush=True)
            break
        result = dict(mutant, **try_mutant(tree, mutant))
        results.append(result)
        print("[%d/%d] %s %s:%d [%s] %s %s" % (n, len(order), result["status"], mutant["file"],
                                              mutant["line"], mutant["kind"], mutant["what"],
                                              result.get("detail", "")), flush=True)
        if n % 10 == 0:
            write_reports(results, args, time.time() - start)
    text = write_reports(results, args, time.time() - start)
    tree.compile()  # leave the scratch build matching the restored sources
    print(summary(results))
    print("report: %s and %s" % (text, args.report))
    return 0


if __name__ == "__main__":
    sys.exit(main())
