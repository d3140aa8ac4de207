#!/usr/bin/env python3
"""tools/plot-resonance: one panel per mode with the design's unit on the position
axis, the modes' frequencies in the titles, and its messages for tables and options
that are not a resonance's."""

import json
import math
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

SOURCE_DIR = os.environ.get("ORVALIX_SOURCE_DIR") or os.path.dirname(
    os.path.dirname(os.path.abspath(__file__))
)
TOOL = os.path.join(SOURCE_DIR, "tools", "plot-resonance")
HEADER = "mode,position,voltage,current\n"
LENGTH = 40.5  # the winding's length in the fixture's unit


def profile(mode, nodes):
    """The quarter-wave line's mode n: V rises as sin to the top, I falls as cos."""
    n = int(mode[1:])
    rows = []
    for k in range(nodes):
        x = LENGTH * k / (nodes - 1)
        phase = n * math.pi * x / (2 * LENGTH)
        v = math.sin(phase) / math.sin(n * math.pi / 2)
        rows.append(f"{mode},{x:.6g},{v:.6g},{math.cos(phase):.6g}\n")
    return "".join(rows)


THREE = HEADER + profile("f1", 9) + profile("f3", 9) + profile("f5", 9)

# The answers file of a design in inches (question 2: 3), as input.txt beside the table.
ANSWERS_INCHES = "* a design\n150       array size\n3         units: inches\n1\n"


def png_labels(path):
    """The labels plot-resonance writes into the PNG's text chunk."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssertionError(f"{path} is not a PNG")
    at = 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"tEXt":
            key, _, text = body.partition(b"\0")
            if key == b"plot-resonance":
                return json.loads(text.decode("latin-1"))
        elif kind == b"zTXt":
            key, _, rest = body.partition(b"\0")
            if key == b"plot-resonance":
                return json.loads(zlib.decompress(rest[1:]).decode("latin-1"))
        elif kind == b"iTXt":
            key, _, rest = body.partition(b"\0")
            if key == b"plot-resonance":
                flag, rest = rest[0], rest[2:]
                rest = rest.split(b"\0", 2)[2]
                return json.loads((zlib.decompress(rest) if flag else rest).decode("utf-8"))
        at += 12 + length
    raise AssertionError(f"{path} holds no labels of plot-resonance")


def run_tool(*args, cwd=None):
    return subprocess.run([sys.executable, TOOL, *args], capture_output=True, text=True, cwd=cwd)


class PlotResonance(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def file(self, text, name):
        path = os.path.join(self.dir.name, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def test_a_panel_per_mode_in_the_unit_of_the_answers_beside(self):
        self.file(ANSWERS_INCHES, "input.txt")
        # The modes out of order in the file: the panels go f1, f3, f5.
        path = self.file(HEADER + profile("f5", 9) + profile("f1", 9) + profile("f3", 5),
                         "resonance.csv")
        result = run_tool("--frequency", "f1=212.34kHz", "--frequency", "f5=1.1MHz", cwd=self.dir.name)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, f"Wrote {os.path.join('.', 'resonance.png')}\n")
        labels = png_labels(os.path.join(self.dir.name, "resonance.png"))
        self.assertEqual(labels["x label"], "position from the base (in)")
        self.assertEqual([p["title"] for p in labels["panels"]],
                         ["f1 = 212.34 kHz", "f3", "f5 = 1100 kHz"])
        self.assertEqual([p["nodes"] for p in labels["panels"]], [9, 5, 9])
        for panel in labels["panels"]:
            self.assertEqual(panel["positions"], [0.0, LENGTH])
            self.assertEqual(panel["y label"], "normalised")
            self.assertEqual(panel["legend"], ["V (1 at the top)", "I (1 at the base)"])

    def test_the_unit_given_read_beside_or_none(self):
        cases = [
            ("given over the answers", ANSWERS_INCHES, ["--unit", "mm"], "position from the base (mm)"),
            ("metres given", None, ["--unit", "m"], "position from the base (m)"),
            ("feet beside", "150\n4  feet\n", [], "position from the base (ft)"),
            ("no answers beside", None, [], "position from the base"),
            ("no unit choice beside", "150\n7\n", [], "position from the base"),
            ("a fraction is no choice", "150\n3.5\n", [], "position from the base"),
        ]
        for number, (name, answers, options, label) in enumerate(cases):
            with self.subTest(name):
                folder = os.path.join(self.dir.name, str(number))
                os.mkdir(folder)
                with open(os.path.join(folder, "resonance.csv"), "w", encoding="utf-8") as f:
                    f.write(THREE)
                if answers is not None:
                    with open(os.path.join(folder, "input.txt"), "w", encoding="utf-8") as f:
                        f.write(answers)
                result = run_tool(os.path.join(folder, "resonance.csv"), *options)
                self.assertEqual(result.returncode, 0, result.stderr)
                labels = png_labels(os.path.join(folder, "resonance.png"))
                self.assertEqual(labels["x label"], label)
                self.assertEqual(len(labels["panels"]), 3)

    def test_tables_that_are_not_a_resonances(self):
        cases = [
            ("a,b,c\n1,2,3\n", "is not a table of orvalix-resonance"),
            ("mode,position,voltage\nf1,0,0\n", "is not a table of orvalix-resonance"),
            (HEADER + "f1,0,0\n", "line 2: 3 fields, the header has 4"),
            (HEADER + "f2,0,0,1\nf2,1,1,0\n", "line 2: 'f2' is not a mode"),
            (HEADER + "first,0,0,1\n", "line 2: 'first' is not a mode"),
            (HEADER + "f1,0,0,1\nf1,1,high,0\n", "line 3: the voltage is not a number"),
            (HEADER + "f1,0,0,nan\nf1,1,1,0\n", "line 2: the current is not a number"),
            (HEADER + "f1,0,0,1\nf1,1,1,0\nf1,1,1,0\n", "line 4: mode f1's positions do not rise"),
            (HEADER + "f1,0,0,1\nf1,1,1,0\nf3,0.5,0,1\n", "mode f3 has one node"),
            (HEADER, "holds no modes"),
            ("", "is not a table of orvalix-resonance"),
        ]
        for text, message in cases:
            with self.subTest(message=message, text=text):
                result = run_tool(self.file(text, "bad.csv"))
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr)
                self.assertNotIn("Traceback", result.stderr)
                self.assertFalse(os.path.exists(os.path.join(self.dir.name, "resonance.png")))
        missing = run_tool(os.path.join(self.dir.name, "none.csv"))
        self.assertEqual(missing.returncode, 1)
        self.assertIn("cannot read", missing.stderr)

    def test_options_it_refuses(self):
        table = self.file(THREE, "resonance.csv")
        cases = [
            (["--frequency", "f3=fast"], 2, "is not a frequency"),
            (["--frequency", "f3=0kHz"], 2, "is not a frequency above zero"),
            (["--frequency", "f2=100kHz"], 2, "is not a mode's frequency"),
            (["--frequency", "212kHz"], 2, "is not a mode's frequency"),
            (["--unit", "yd"], 2, "is not a unit"),
            (["--frequency", "f7=1MHz"], 1, "--frequency names f7, which the table does not hold"),
        ]
        for options, status, message in cases:
            with self.subTest(options=options):
                result = run_tool(table, *options)
                self.assertEqual(result.returncode, status)
                self.assertIn(message, result.stderr)
                self.assertNotIn("Traceback", result.stderr)

    def test_a_picture_that_cannot_be_written_is_one_line(self):
        table = self.file(THREE, "resonance.csv")
        in_the_way = self.file("a file\n", "file")
        cases = [
            (os.path.join(in_the_way, "resonance.png"), "Not a directory"),
            (os.path.join(self.dir.name, "missing", "resonance.png"), "No such file or directory"),
        ]
        for output, reason in cases:
            with self.subTest(output=output):
                result = run_tool(table, "-o", output)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr,
                                 f"plot-resonance: cannot write {output}: {reason}\n")
                self.assertNotIn("Wrote", result.stdout)


if __name__ == "__main__":
    unittest.main()
