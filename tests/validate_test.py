#!/usr/bin/env python3
"""tools/validate with stand-in programs: orvalix-resonance found beside orvalix, its
modes set beside the measured quarter waves and overtones of the right cases, the
spreads of both methods, and its failures.  The stand-ins read the measurements from
the answers file they are given and answer a fixed share off them, so a case paired
with another's figures, or run with too few modes, shows in the tables."""

import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import textwrap
import unittest

SOURCE_DIR = os.environ.get("ORVALIX_SOURCE_DIR") or os.path.dirname(
    os.path.dirname(os.path.abspath(__file__))
)
TOOL = os.path.join(SOURCE_DIR, "tools", "validate")

# Prints a pass line whose F is 1 % above the case's measured quarter wave (or 100 kHz).
ORVALIX = """
import re
text = open("input.txt").read()
measured = re.search(r"^\\* measured: ([0-9.]+)", text, re.M)
f = float(measured.group(1)) * 1010 if measured else 100000.0
print(f"    7  C=12.34567  Err%=0.000010  F={f:.2f}")
"""

# Prints f1 2 % above the measured quarter wave and each overtone 3 % below its
# measurement (one without a measurement at 5 x f1), as many modes as --modes asks.
RESONANCE = """
import os, re, sys
text = open("input.txt").read()
modes = int(sys.argv[sys.argv.index("--modes") + 1])
if "FAIL_HERE" in text:
    print("orvalix-resonance: ERROR! the winding spans too few cells", file=sys.stderr)
    sys.exit(1)
if "SILENT_HERE" in text:
    sys.exit(0)
measured = re.search(r"^\\* measured: ([0-9.]+)", text, re.M)
f1 = float(measured.group(1)) * float(os.environ.get("STAND_IN_F1_SHARE", "1.02")) if measured else 90.0
overtones = {int(n): float(v) for n, v in re.findall(r"^\\* measured f(\\d+): ([0-9.]+)", text, re.M)}
print(" orvalix-resonance: the winding's own resonance")
for k in range(modes):
    n = 2 * k + 1
    value = f1 if n == 1 else overtones[n] * 0.97 if n in overtones else 5 * f1
    print(f" f{n} = {value:.5g} kHz   ({n}/4 wave)")
"""


def write_program(folder, name, body):
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8") as f:
        f.write(f"#!{sys.executable}\n" + textwrap.dedent(body))
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


def table_after(out, heading):
    """The rows (lists of cells) of the first table after the line that begins with heading."""
    lines = out.splitlines()
    at = next(i for i, line in enumerate(lines) if line.startswith(heading))
    rows = []
    for line in lines[at + 1:]:
        if rows and not line.startswith("|"):
            break
        if line.startswith("|"):
            rows.append([cell.strip() for cell in line.strip("|").split("|")])
    return rows[2:]


def run_tool(*args, env=None):
    return subprocess.run([sys.executable, TOOL, "--sizes", "150", "--jobs", "2", *args],
                          capture_output=True, text=True, env=env)


class Validate(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.orvalix = write_program(self.dir.name, "orvalix", ORVALIX)

    def test_both_methods_side_by_side_with_the_overtones(self):
        resonance = write_program(self.dir.name, "orvalix-resonance", RESONANCE)
        result = run_tool(self.orvalix)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        out = result.stdout
        self.assertIn(f"orvalix-resonance: `{resonance}`.", out)
        # Every measured case: F 1 % high, f1 2 % high, f1 - F about +1 %.
        both = table_after(out, "Both methods against the measured quarter wave")
        self.assertEqual(len(both), 15, out)
        for cells in both:
            self.assertEqual(cells[4], "+1.00", cells)
            self.assertEqual(cells[6], "+2.00", cells)
            self.assertEqual(cells[7], "+0.99", cells)
        self.assertIn("orvalix F: 15 measured, error +1.00 % to +1.00 %, mean +1.00 %", out)
        self.assertIn("orvalix-resonance f1: 15 measured, error +2.00 % to +2.00 %, mean +2.00 %"
                      ", mean of the absolute errors 2.00 %", out)
        # The overtones of the four cases that have them, each from a run with enough
        # modes (coil3's up to f13): all 3 % low, none missing.
        overtones = table_after(out, "orvalix-resonance's overtones against the measured ones")
        self.assertEqual(sorted({cells[0] for cells in overtones}),
                         ["coil3", "coil5", "mm3", "sk16b50"])
        self.assertEqual(len(overtones), 17)
        self.assertIn("| coil3 | 150 | f13 | 1133.085 | ", out)
        for cells in overtones:
            self.assertEqual(cells[5], "-3.00", cells)
        self.assertIn("orvalix-resonance f3: 3 measured, error -3.00 % to -3.00 %", out)
        self.assertIn("orvalix-resonance every overtone: 17 measured, error -3.00 % to -3.00 %", out)
        # coil3's ratios are taken to the f1 of the overtones' own set-up.
        self.assertRegex(out, r"\| coil3 \| 150 \| f5 \| 511\.845 \| 496\.49 \| -3\.00 \| 3\.5675 \|")
        # The terminals, unmeasured, still get both figures.
        terminals = table_after(out, "The same cases' quarter wave by both methods")
        self.assertEqual([cells[:8] for cells in terminals if cells[0] == "sphere"],
                         [["sphere", "150", "—", "100.00", "—", "90.00", "—", "-10.00"]])

    def test_where_the_resonance_program_comes_from(self):
        elsewhere = os.path.join(self.dir.name, "elsewhere")
        os.mkdir(elsewhere)
        named = write_program(elsewhere, "my-resonance", RESONANCE)
        cases = [
            ("none beside", [], "No orvalix-resonance beside", False),
            ("named", ["--resonance", named], f"orvalix-resonance: `{named}`.", True),
        ]
        for name, options, says, ran in cases:
            with self.subTest(name):
                result = run_tool(self.orvalix, *options)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertIn(says, result.stdout)
                self.assertEqual("orvalix-resonance f1:" in result.stdout, ran)
        write_program(self.dir.name, "orvalix-resonance", RESONANCE)
        alone = run_tool(self.orvalix, "--without-resonance")
        self.assertEqual(alone.returncode, 0, alone.stderr)
        self.assertNotIn("orvalix-resonance", alone.stdout)
        refused = [
            (["--resonance", os.path.join(elsewhere, "none")], "is not an executable program"),
            (["--resonance", named, "--without-resonance"], "exclude each other"),
        ]
        for options, message in refused:
            with self.subTest(options=options):
                result = run_tool(self.orvalix, *options)
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr)

    def test_the_printed_lines_recorded_then_checked(self):
        cases = os.path.join(self.dir.name, "cases")
        os.mkdir(cases)
        for name in ("mm3_a150.txt", "sphere_a150.txt"):
            shutil.copy(os.path.join(SOURCE_DIR, "examples", "validation", name), cases)
        mm3 = os.path.join(cases, "mm3_a150.txt")
        with open(mm3, encoding="utf-8") as f:
            before = f.read()
        write_program(self.dir.name, "orvalix-resonance", RESONANCE)
        recorded = run_tool(self.orvalix, "--cases", cases, "--record")
        self.assertEqual(recorded.returncode, 0, recorded.stdout + recorded.stderr)
        with open(mm3, encoding="utf-8") as f:
            after = f.read()
        printed = ("* printed: pass 7 C=12.34567 F=62519.00\n* printed resonance: f1 = 63.138 kHz, "
                   "f3 = 153.16 kHz, f5 = 222.81 kHz, f7 = 285.57 kHz, f9 = 344.93 kHz\n")
        self.assertIn("* measured f9: 355.6 kHz\n" + printed + "150       array size\n", after)
        # Only the printed lines changed.
        strip = lambda text: [line for line in text.split("\n") if not line.startswith("* printed")]
        self.assertEqual(strip(after), strip(before))
        self.assertEqual(run_tool(self.orvalix, "--cases", cases, "--check-printed").returncode, 0)
        moved = run_tool(self.orvalix, "--cases", cases, "--check-printed",
                         env=dict(os.environ, STAND_IN_F1_SHARE="1.03"))
        self.assertEqual(moved.returncode, 1)
        self.assertIn("FAILED mm3_a150: orvalix-resonance printed 'f1 = 63.757 kHz, f3 = 153.16 kHz,",
                      moved.stdout)
        self.assertIn("its file says 'f1 = 63.138 kHz, f3 = 153.16 kHz,", moved.stdout)
        self.assertEqual(sum(line.startswith("FAILED") for line in moved.stdout.splitlines()), 1)
        # orvalix alone rewrites its own line and keeps the resonance's.
        alone = run_tool(self.orvalix, "--cases", cases, "--record", "--without-resonance")
        self.assertEqual(alone.returncode, 0, alone.stdout)
        with open(mm3, encoding="utf-8") as f:
            self.assertEqual(f.read(), after)

    def test_a_resonance_run_that_fails_fails_the_validation(self):
        # The stand-in fails on the files that name sk38b50 and prints nothing on coil4's.
        body = RESONANCE.replace("FAIL_HERE", "Validation case sk38b50").replace(
            "SILENT_HERE", "Validation case coil4,")
        write_program(self.dir.name, "orvalix-resonance", body)
        result = run_tool(self.orvalix)
        self.assertEqual(result.returncode, 1)
        failed = [line for line in result.stdout.splitlines() if line.startswith("FAILED")]
        self.assertEqual(failed, [
            "FAILED coil4_a150: orvalix-resonance printed no f1 line",
            "FAILED sk38b50_a150: orvalix-resonance: exit status 1: orvalix-resonance: ERROR! "
            "the winding spans too few cells",
        ])
        self.assertIn("orvalix-resonance f1: 13 measured", result.stdout)


if __name__ == "__main__":
    unittest.main()
