#!/usr/bin/env python3
"""tools/plot-sweep: the axes, colour bar and legend of the pictures of one- and
two-parameter sweeps, the bracketing values it finds, and its messages for tables
that are not a sweep's."""

import json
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
TOOL = os.path.join(SOURCE_DIR, "tools", "plot-sweep")
HEADER_END = "C_pF,F_kHz,passes,end,reason\n"

ONE = (
    "terminal-height (in)," + HEADER_END
    + "30,22.84699,210.58897,20,converged,\n"
    + "34,23.32399,208.42447,20,converged,\n"
    + "38,,,,refused,ERROR! - The first terminal lies above the ceiling.\n"
    + "40,25.09991,200.91577,20,stopped on a falling pass,\n"
    + "42,25.71952,198.48089,20,converged,\n"
    + "46,27.06860,193.47159,20,converged,\n"
)

TWO = "terminal-height (in),toroid-diameter (in)," + HEADER_END + "".join(
    f"{h},{d},{c:.5f},{f:.5f},20,converged,\n"
    for h, d, c, f in [
        (30, 10, 16.7, 246.0), (30, 15, 21.7, 216.0), (30, 20, 27.3, 192.5),
        (35, 10, 17.8, 238.5), (35, 15, 22.4, 212.6), (35, 20, 27.7, 191.3),
        (40, 10, 19.9, 225.6), (40, 20, 29.0, 186.8),
    ]
) + "40,15,,,,refused,Must be greater than zero!\n"


def png_labels(path):
    """The labels plot-sweep writes into the PNG's text chunk."""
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
            if key == b"plot-sweep":
                return json.loads(text.decode("latin-1"))
        elif kind == b"zTXt":
            key, _, rest = body.partition(b"\0")
            if key == b"plot-sweep":
                return json.loads(zlib.decompress(rest[1:]).decode("latin-1"))
        elif kind == b"iTXt":
            key, _, rest = body.partition(b"\0")
            if key == b"plot-sweep":
                flag, rest = rest[0], rest[2:]
                rest = rest.split(b"\0", 2)[2]
                return json.loads((zlib.decompress(rest) if flag else rest).decode("utf-8"))
        at += 12 + length
    raise AssertionError(f"{path} holds no labels of plot-sweep")


def run_tool(*args, cwd=None):
    return subprocess.run([sys.executable, TOOL, *args], capture_output=True, text=True, cwd=cwd)


class PlotSweep(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def table(self, text, name="sweep.csv"):
        path = os.path.join(self.dir.name, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def test_one_parameter_axes_legend_and_bracket(self):
        path = self.table(ONE)
        result = run_tool(path, "--target", "200kHz")
        self.assertEqual(result.returncode, 0, result.stderr)
        # 40 -> 200.91577 and 42 -> 198.48089 bracket 200 kHz, the refused 38 aside.
        expected = 40 + (200 - 200.91577) / (198.48089 - 200.91577) * 2
        self.assertIn(f"Interpolated terminal-height (in) for 200 kHz: {expected:.6g}", result.stdout)
        labels = png_labels(os.path.join(self.dir.name, "sweep.png"))
        self.assertEqual(labels["x label"], "terminal-height (in)")
        self.assertEqual(labels["y label"], "F (kHz)")
        self.assertEqual(labels["second y label"], "C (pF)")
        self.assertEqual(
            labels["legend"],
            ["F (kHz)", "C (pF)", "refused or no result", "target 200 kHz",
             "bracketing values 40 and 42", f"interpolated {expected:.6g}"],
        )

    def test_one_parameter_without_target_or_refusals(self):
        lines = ONE.splitlines(keepends=True)
        path = self.table("".join(line for line in lines if "refused" not in line))
        output = os.path.join(self.dir.name, "plain.png")
        result = run_tool(path, "-o", output)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(png_labels(output)["legend"], ["F (kHz)", "C (pF)"])

    def test_target_outside_the_table_is_said(self):
        path = self.table(ONE)
        result = run_tool(path, "--target", "0.3MHz")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("lies outside the frequencies of the table", result.stdout)
        labels = png_labels(os.path.join(self.dir.name, "sweep.png"))
        self.assertIn("target 300 kHz", labels["legend"])
        self.assertFalse(any(t.startswith("bracketing") for t in labels["legend"]))

    def test_two_parameters_map_with_target_contour(self):
        path = self.table(TWO)
        result = run_tool(path, "--target", "200000Hz")
        self.assertEqual(result.returncode, 0, result.stderr)
        labels = png_labels(os.path.join(self.dir.name, "sweep.png"))
        self.assertEqual(labels["x label"], "terminal-height (in)")
        self.assertEqual(labels["y label"], "toroid-diameter (in)")
        self.assertEqual(labels["colour bar"], "F (kHz)")
        self.assertEqual(labels["legend"], ["target 200 kHz", "refused or no result"])

    def test_the_target_is_read_by_the_rule_of_the_other_programs(self):
        path = self.table(ONE)
        cases = [
            # as given, kHz or the phrase of the one-line refusal
            ("200KHZ", 200.0),
            ("0.2Mhz", 200.0),
            (" 204.05 kHz ", 204.05),
            ("20000000mHz", 20.0),
            ("200", "has no unit"),
            ("200mHz", "m is milli; mega is M"),
            ("200mhz", "m is milli; mega is M"),
            ("kHz", "is not a frequency"),
            ("200nF", "is not a frequency"),
            ("200 k Hz", "is not a frequency"),
            ("0x10kHz", "is not a frequency"),
            ("infkHz", "is not a frequency"),
            ("1e400Hz", "between 1Hz and 1000MHz"),
            ("0Hz", "between 1Hz and 1000MHz"),
            ("-200kHz", "between 1Hz and 1000MHz"),
            ("2e3MHz", "between 1Hz and 1000MHz"),
        ]
        for text, expected in cases:
            with self.subTest(text):
                result = run_tool(path, f"--target={text}")
                if isinstance(expected, str):
                    # Refused as tools/plot-field refuses its voltage: the usage and one line.
                    self.assertEqual(result.returncode, 2)
                    self.assertIn(expected, result.stderr)
                    self.assertEqual(len(result.stderr.strip().splitlines()), 2, result.stderr)
                    self.assertFalse(os.path.exists(os.path.join(self.dir.name, "sweep.png")))
                else:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    labels = png_labels(os.path.join(self.dir.name, "sweep.png"))
                    self.assertIn(f"target {expected:g} kHz", labels["legend"])
                    os.remove(os.path.join(self.dir.name, "sweep.png"))

    def test_tables_that_are_not_a_sweeps(self):
        cases = [
            ("a,b,c\n1,2,3\n", "is not a table of orvalix-sweep"),
            ("a,b,c," + HEADER_END + "1,2,3,4,5,6,converged,\n", "varies 3 answers"),
            ("x," + HEADER_END + "1,2,3\n", "line 2: 3 fields"),
            ("x," + HEADER_END + "high,2,3,4,converged,\n", "line 2: a varied value is not a number"),
            ("x," + HEADER_END, "holds no variants"),
        ]
        for text, message in cases:
            with self.subTest(message=message):
                result = run_tool(self.table(text, "bad.csv"))
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr)
        missing = run_tool(os.path.join(self.dir.name, "none.csv"))
        self.assertEqual(missing.returncode, 1)
        self.assertIn("cannot read", missing.stderr)
        bad_target = run_tool(self.table(ONE), "--target", "fast")
        self.assertEqual(bad_target.returncode, 2)
        self.assertIn("is not a frequency", bad_target.stderr)

    def test_a_picture_that_cannot_be_written_is_one_line(self):
        path = self.table(ONE)
        in_the_way = self.table("a file\n", "file")
        cases = [
            (os.path.join(in_the_way, "sweep.png"), "Not a directory"),
            (os.path.join(self.dir.name, "missing", "sweep.png"), "No such file or directory"),
        ]
        for output, reason in cases:
            with self.subTest(output=output):
                result = run_tool(path, "-o", output)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr, f"plot-sweep: cannot write {output}: {reason}\n")
                self.assertNotIn("Traceback", result.stderr)
                self.assertNotIn("Wrote", result.stdout)


if __name__ == "__main__":
    unittest.main()
