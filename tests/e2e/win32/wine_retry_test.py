#!/usr/bin/env python3
"""wine-retry.sh, the tests' emulator wrapper, on a fake emulator that plays given
runs: which outcomes it runs again, which it passes on, and what the caller sees.

    wine_retry_test.py --wrapper platform/win32/wine-retry.sh
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

WRAPPER = None

ASSERT = ("Inconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: "
          "Assertion `ns != LM_ID_BASE || i == nloaded' failed!\n")
LIST = "Region.\n  Union\n  Intersection\n"

# Plays run k of the plan (the k-th line of its log): prints, then exits.
FAKE = r"""
import json, os, signal, sys
plan, log = sys.argv[1], sys.argv[2]
with open(log, "a") as f:
    f.write(json.dumps(sys.argv[3:]) + "\n")
with open(log) as f:
    k = len(f.readlines()) - 1
with open(plan) as f:
    runs = json.load(f)
run = runs[min(k, len(runs) - 1)]
sys.stdout.write(run.get("out", "")); sys.stdout.flush()
sys.stderr.write(run.get("err", "")); sys.stderr.flush()
if run.get("signal"):
    os.kill(os.getpid(), run["signal"])
os._exit(run.get("status", 0))
"""


class WineRetry(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="wine-retry-test-")
        self.fake = os.path.join(self.dir, "fake.py")
        with open(self.fake, "w") as f:
            f.write(FAKE)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def play(self, runs, *args):
        """Runs the wrapper on the fake; returns (status, stdout, stderr, arguments of each run)."""
        plan, log = os.path.join(self.dir, "plan.json"), os.path.join(self.dir, "log")
        with open(plan, "w") as f:
            json.dump(runs, f)
        if os.path.exists(log):
            os.remove(log)
        r = subprocess.run([WRAPPER, sys.executable, self.fake, plan, log, *args],
                           capture_output=True, text=True, timeout=60)
        with open(log) as f:
            calls = [json.loads(line) for line in f]
        return r.returncode, r.stdout, r.stderr, calls

    def test_outcomes(self):
        ok = {"out": LIST, "status": 0}
        asserted = {"out": LIST, "err": ASSERT, "status": 127}
        failed = {"out": "[  FAILED  ] Region.Union\n", "status": 1}
        cases = [
            # (what happens, runs played, discovery?, status, runs made, stdout wanted)
            ("loader assert after the list, then a clean run", [asserted, ok], True, 0, 2, LIST),
            ("loader assert on a test run: both outputs shown", [asserted, ok], False, 0, 2, LIST + LIST),
            ("loader assert twice: the second is the answer", [asserted, asserted], True, 127, 2, LIST),
            ("a failing test, then the loader asserts: still failed",
             [dict(failed, err=ASSERT, status=127), failed], False, 1, 2, failed["out"] * 2),
            ("a plain failure is not run again", [failed, ok], False, 1, 1, failed["out"]),
            ("a Wine crash (status 5) is not run again", [{"out": LIST, "err": "wine: crash\n", "status": 5}, ok],
             True, 5, 1, LIST),
            ("status 127 without the assertion", [{"err": "wine64: not found\n", "status": 127}, ok],
             True, 127, 1, ""),
            ("the assertion but another status", [dict(asserted, status=1), ok], True, 1, 1, LIST),
            ("the assertion, then more errors after it", [dict(asserted, err=ASSERT + "late\n"), ok],
             True, 127, 1, LIST),
            ("another loader assertion", [dict(asserted, err=ASSERT.replace("dl-fini.c", "dl-close.c")), ok],
             True, 127, 1, LIST),
            ("killed by a signal", [{"out": LIST, "signal": 11}, ok], True, 128 + 11, 1, LIST),
            ("Wine ends silently with a failure, then a clean run", [{"status": 1}, ok], True, 0, 2, LIST),
            ("the same on a test run", [{"status": 3}, ok], False, 0, 2, LIST),
            ("silent twice: the second is the answer", [{"status": 1}, {"status": 1}], False, 1, 2, ""),
            ("a silent success is not run again", [{"status": 0}, ok], False, 0, 1, ""),
            ("a failure that printed only on stderr is not run again", [{"err": "no\n", "status": 1}, ok],
             False, 1, 1, ""),
            ("a clean run", [ok], True, 0, 1, LIST),
        ]
        for what, runs, discovery, status, made, stdout in cases:
            with self.subTest(what):
                args = ["--gtest_list_tests"] if discovery else ["--gtest_filter=Region.Union"]
                got_status, got_out, got_err, calls = self.play(runs, *args)
                self.assertEqual(got_status, status, got_err)
                self.assertEqual(len(calls), made)
                self.assertEqual(got_out, stdout)
                self.assertTrue(all(c == args for c in calls), calls)
                # Whatever the first run said on its standard error reaches the caller.
                self.assertIn(runs[0].get("err", ""), got_err)
                self.assertEqual("running it once more" in got_err, made == 2)

    def test_arguments_and_input_pass_through(self):
        script = os.path.join(self.dir, "echo.sh")
        with open(script, "w") as f:
            f.write('#!/bin/sh\nprintf "[%s]" "$@"; cat\n')
        os.chmod(script, 0o755)
        r = subprocess.run([WRAPPER, script, "two words", "", "*", "--gtest_list_tests"],
                           input="from stdin", capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, "[two words][][*][--gtest_list_tests]from stdin")


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("--wrapper", required=True)
    a, rest = ap.parse_known_args()
    WRAPPER = os.path.abspath(a.wrapper)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
