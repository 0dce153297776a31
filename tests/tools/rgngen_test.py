#!/usr/bin/env python3
"""rgngen.py on good and bad picture sets, each made in a temporary folder, and the
BMP module that it and the other tools read and write the pictures with."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ARGS = None

bmp4 = None  # tools/bmp4.py, imported from beside --rgngen
PALETTE = None


def bmp(width, height, rows, bits=4, palette=None, compression=0, top_down=False):
    """A BMP from palette indices, rows from the top."""
    return bmp4.encode(width, height, [v for r in rows for v in r], palette=palette or PALETTE,
                       top_down=top_down, bits=bits, compression=compression)


def bell_rows(width=10, height=8):
    """The bell's outline in magenta (13) and yellow (11)."""
    spans = {1: (4, 6), 2: (3, 7), 3: (2, 8), 4: (2, 8), 5: (1, 9), 6: (1, 9)}
    return [[11 if y in spans and spans[y][0] <= x < spans[y][1] else 13 for x in range(width)]
            for y in range(height)]


class Rgngen(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="rgngen-test-")
        self.pics = os.path.join(self.dir, "pictures")
        shutil.copytree(ARGS.pictures, self.pics)
        self.out = os.path.join(self.dir, "out", "mod_RGN_Data.cpp")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def run_gen(self, *extra):
        return subprocess.run([sys.executable, ARGS.rgngen, "--pictures", self.pics,
                               "--out", self.out, *extra],
                              capture_output=True, text=True, timeout=120)

    def bell_path(self):
        (name,) = [n for n in os.listdir(self.pics) if n.startswith("00-")]
        return os.path.join(self.pics, name)

    def put(self, path, data):
        with open(path, "wb") as f:
            f.write(data)

    def assert_refused(self, *words):
        r = self.run_gen()
        self.assertNotEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("refused", r.stderr)
        for w in words:
            self.assertIn(w, r.stderr)
        self.assertFalse(os.path.exists(self.out), "a refused set must not leave an output file")

    def test_the_committed_set_is_accepted(self):
        r = self.run_gen("--report")
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(self.out, encoding="utf-8") as f:
            text = f.read()
        for name in ("kRegions[kPictureCount]", "kPictures[kPictureCount]", "kIcon"):
            self.assertIn(name, text)
        self.assertIn("{4, 1, 6, 2},\n    {3, 2, 7, 3},\n    {2, 3, 8, 5},\n    {1, 5, 9, 7},", text)
        self.assertIn("0 difference(s) from the reference table", r.stdout)

    def test_report_marks_a_count_that_differs(self):
        rows = bell_rows()
        rows[6][1] = 13  # one pixel less in the bottom band splits it from row 5
        self.put(self.bell_path(), bmp(10, 8, rows))
        r = self.run_gen("--report")
        self.assertEqual(r.returncode, 0, r.stderr)
        line = [l for l in r.stdout.splitlines() if l.startswith("00 ")][0]
        self.assertIn("5/4", line)
        self.assertIn("DIFFERS: count", line)

    def test_bottom_up_and_top_down_files_give_the_same_data(self):
        self.put(self.bell_path(), bmp(10, 8, bell_rows()))
        self.assertEqual(self.run_gen().returncode, 0)
        with open(self.out, encoding="utf-8") as f:
            bottom_up = f.read()
        self.put(self.bell_path(), bmp(10, 8, bell_rows(), top_down=True))
        self.assertEqual(self.run_gen().returncode, 0)
        with open(self.out, encoding="utf-8") as f:
            self.assertEqual(f.read(), bottom_up)
        self.assertIn("{4, 1, 6, 2},\n    {3, 2, 7, 3},", bottom_up)

    def test_wrong_size_is_refused(self):
        self.put(self.bell_path(), bmp(11, 8, bell_rows(11)))
        self.assert_refused("00-", "11 x 8", "10 x 8")

    def test_eight_bits_per_pixel_is_refused(self):
        self.put(self.bell_path(), bmp(10, 8, bell_rows(), bits=8, palette=PALETTE + [0] * 240))
        self.assert_refused("00-", "8 bits per pixel")

    def test_a_palette_other_than_the_standard_one_is_refused(self):
        swapped = PALETTE[:]
        swapped[1], swapped[2] = swapped[2], swapped[1]
        self.put(self.bell_path(), bmp(10, 8, bell_rows(), palette=swapped))
        self.assert_refused("00-", "palette", "entry 1")

    def test_a_short_palette_is_refused(self):
        self.put(self.bell_path(), bmp(10, 8, bell_rows(), palette=PALETTE[:14]))
        self.assert_refused("00-", "palette")

    def test_compressed_is_refused(self):
        self.put(self.bell_path(), bmp(10, 8, bell_rows(), compression=2))
        self.assert_refused("00-", "compressed")

    def test_a_missing_picture_is_refused(self):
        os.remove(self.bell_path())
        self.assert_refused("missing", "00")

    def test_a_missing_icon_is_refused(self):
        os.remove(os.path.join(self.pics, "icon.bmp"))
        self.assert_refused("icon.bmp")

    def test_two_files_for_one_number_are_refused(self):
        shutil.copy(self.bell_path(), os.path.join(self.pics, "00-another-bell.bmp"))
        self.assert_refused("00")

    def test_a_file_that_is_not_a_bmp_is_refused(self):
        self.put(self.bell_path(), b"GIF89a" + bytes(64))
        self.assert_refused("00-", "not a BMP")

    def test_a_truncated_file_is_refused(self):
        self.put(self.bell_path(), bmp(10, 8, bell_rows())[:-20])
        self.assert_refused("00-", "past the end")

    def test_a_refusal_keeps_an_earlier_output(self):
        self.assertEqual(self.run_gen().returncode, 0)
        with open(self.out, encoding="utf-8") as f:
            before = f.read()
        self.put(self.bell_path(), bmp(9, 8, bell_rows(9)))
        self.assertNotEqual(self.run_gen().returncode, 0)
        with open(self.out, encoding="utf-8") as f:
            self.assertEqual(f.read(), before)

    def test_the_generator_leaves_no_compiled_modules_beside_it(self):
        tools = os.path.join(self.dir, "tools")
        os.makedirs(tools)
        for name in ("rgngen.py", "bmp4.py"):
            shutil.copy(os.path.join(os.path.dirname(ARGS.rgngen), name), tools)
        env = {k: v for k, v in os.environ.items() if k != "PYTHONDONTWRITEBYTECODE"}
        r = subprocess.run([sys.executable, os.path.join(tools, "rgngen.py"), "--pictures", self.pics,
                            "--out", self.out], capture_output=True, text=True, timeout=120, env=env)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(sorted(os.listdir(tools)), ["bmp4.py", "rgngen.py"])


class Bmp4(unittest.TestCase):
    """The tools' one BMP reader and writer, on each other's files."""

    def test_what_is_written_reads_back(self):
        d = tempfile.mkdtemp(prefix="bmp4-test-")
        self.addCleanup(shutil.rmtree, d)
        path = os.path.join(d, "p.bmp")
        # Odd and even widths: rows end with half a byte and are padded to 4 bytes.
        for width, height, top_down in [(1, 1, False), (3, 2, False), (7, 5, True), (8, 3, False),
                                        (9, 4, True), (33, 2, False)]:
            indices = [(x * 7 + y * 3) % 16 for y in range(height) for x in range(width)]
            with open(path, "wb") as f:
                f.write(bmp4.encode(width, height, indices, top_down=top_down))
            got = bmp4.read(path, size=(width, height), palette=bmp4.PALETTE)
            self.assertEqual((got.width, got.height, got.indices), (width, height, indices),
                             (width, height, top_down))
            self.assertEqual(got.colours(), [bmp4.PALETTE[i] for i in indices])

    def test_a_colour_past_a_short_palette_is_refused(self):
        d = tempfile.mkdtemp(prefix="bmp4-test-")
        self.addCleanup(shutil.rmtree, d)
        path = os.path.join(d, "p.bmp")
        with open(path, "wb") as f:
            f.write(bmp4.encode(2, 1, [1, 5], palette=bmp4.PALETTE[:4]))
        with self.assertRaisesRegex(bmp4.BmpError, r"p\.bmp: pixel \(1,0\) is colour 5"):
            bmp4.read(path)


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("--rgngen", required=True)
    ap.add_argument("--pictures", required=True)
    ARGS, rest = ap.parse_known_args()
    sys.dont_write_bytecode = True  # no compiled modules in the source tree
    sys.path.insert(0, os.path.dirname(os.path.abspath(ARGS.rgngen)))
    import bmp4  # noqa: E402
    PALETTE = bmp4.PALETTE
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
