#!/usr/bin/env python3
"""tools/plot-field: pictures from a real run, the peak field against hand-made
potentials whose gradient is known exactly, the pictures' units and legends in
every design unit, and its messages for bad dumps."""

import json
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

SOURCE_DIR = os.environ.get("ORVALIX_SOURCE_DIR") or os.path.dirname(
    os.path.dirname(os.path.abspath(__file__))
)
TOOL = os.path.join(SOURCE_DIR, "tools", "plot-field")
GOLDEN = os.path.join(SOURCE_DIR, "tests", "golden", "02_sphere_cm")
PICTURES = ("potential.png", "field.png")
PEAK_LINE = re.compile(
    r"^Peak field (\S+) (kV/cm|kV/in) at height (\S+) (\w+), radius (\S+) (\w+)"
    r" \(breakdown of air: (30 kV/cm|76.2 kV/in)\)$"
)
# The breakdown of air, 3 MV/m, in each field unit.
BREAKDOWN = {"kV/cm": 30.0, "kV/in": 76.2}
# Scale Multiplier as printed -> length unit, inches per unit, field unit.
UNITS = {
    "0.039370": ("mm", 0.0393700787402, "kV/cm"),
    "0.393701": ("cm", 0.393700787402, "kV/cm"),
    "1.000000": ("in", 1.0, "kV/in"),
    "12.000000": ("ft", 12.0, "kV/in"),
    "39.370079": ("m", 39.3700787402, "kV/cm"),
}


def setUpModule():
    # Every test needs the tool to start: say once, plainly, what is missing.
    result = run_tool("--help")
    if result.returncode != 0:
        raise AssertionError(f"tools/plot-field does not start:\n{result.stderr.strip()}")


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG")
    return struct.unpack(">II", head[16:24])


def png_text(path):
    """The text chunks (tEXt, zTXt, iTXt) of a PNG as a dict."""
    with open(path, "rb") as f:
        data = f.read()
    texts, at = {}, 8
    while at < len(data):
        (length,) = struct.unpack(">I", data[at : at + 4])
        kind, body = data[at + 4 : at + 8], data[at + 8 : at + 8 + length]
        at += 12 + length
        if kind == b"tEXt":
            key, _, value = body.partition(b"\0")
            texts[key.decode("latin-1")] = value.decode("latin-1")
        elif kind == b"zTXt":
            key, _, value = body.partition(b"\0")
            texts[key.decode("latin-1")] = zlib.decompress(value[1:]).decode("latin-1")
        elif kind == b"iTXt":
            key, _, rest = body.partition(b"\0")
            compressed, rest = rest[0], rest[2:]
            _, _, rest = rest.partition(b"\0")  # language
            _, _, value = rest.partition(b"\0")  # translated keyword
            text = zlib.decompress(value) if compressed else value
            texts[key.decode("latin-1")] = text.decode()
    return texts


def picture_labels(path):
    """Title, axis labels, colour-bar label and legend entries the tool drew."""
    return json.loads(png_text(path)["plot-field"])


def run_tool(*args, cwd=None):
    return subprocess.run(
        [sys.executable, TOOL, *args], cwd=cwd, capture_output=True, text=True, timeout=120
    )


class Room:
    """A hand-made run: header values as typed, and the grid in cells.

    The header is chosen so that the program's scale comes out exactly
    (Acc^2 / Ceil / Wall a perfect square, Secondary Diameter an even number of
    cells), so cells_per_unit is known without the program's arithmetic.
    """

    def __init__(self, acc, ceil, wall, secd, cells_per_unit, mult="1.000000", top=1.0,
                 last_change="0.000057"):
        self.acc, self.ceil, self.wall, self.secd = acc, ceil, wall, secd
        self.cells_per_unit = cells_per_unit
        self.mult, self.top = mult, top
        # The last pass's change: below 0.0001 the run stopped on it as settled.
        self.last_change = last_change
        self.ceil_cells = round(ceil * cells_per_unit)
        self.wall_cells = round(wall * cells_per_unit)

    def write(self, directory, potential, kind=lambda x, y: 0, header_wall=None):
        """potential(x, y) and kind(x, y) in cells, x >= 0 the distance from the axis."""
        xs = list(range(self.wall_cells, -1, -1)) + list(range(1, self.wall_cells + 1))
        with open(os.path.join(directory, "diag.csv"), "w") as d, open(
            os.path.join(directory, "voutput.csv"), "w"
        ) as v:
            for y in range(self.ceil_cells, -1, -1):
                d.write("".join(f"{kind(x, y)} " for x in xs) + "\n")
                v.write("".join(f"{potential(x, y):f} " for x in xs) + "\n")
        values = [
            ("Grid Size", self.acc),
            ("Scale Multiplier", None),
            (None, "Terminated Coil"),
            ("Ceiling Distance", self.ceil),
            ("Wall Distance", self.wall if header_wall is None else header_wall),
            ("Primary Height (Inner Turn)", 2),
            ("Primary Inner Diameter", 4),
            ("Primary Outer Diameter", 12),
            ("Primary Height (Outer Turn)", 2),
            ("Strike Rail Height", 0),
            ("Strike Rail Diameter", 0),
            ("Secondary Base Height", 4),
            ("Secondary Diameter", self.secd),
            ("Secondary Length", 20),
            ("Secondary Turns", 800),
            ("Secondary Wire AWG Size", 26),
            ("Secondary Inductance (mH)", 20),
            ("Terminal-1 Height (center)", 30),
            ("Terminal-1 Cord Diameter", 4),
            ("Terminal-1 C-C Diameter (toroid only)", 0),
            ("Terminal-2 Height (center)", 30),
            ("Terminal-2 Cord Diameter", 0),
            ("Terminal-2 C-C Diameter (toroid only)", 0),
            ("Top Voltage", self.top),
        ]
        lines = [" ORVALIX  plot-field fixture ", "  "]
        for key, value in values:
            if key is None:
                lines.append(f" {value}")
            elif key == "Scale Multiplier":
                lines.append(f" Scale Multiplier = {self.mult}")
            else:
                lines.append(f" {key} = {value:f}")
        lines.append(" Pass     Ccalc (pF)          Change            Fcalc (Hz)")
        lines.append("  1000   C=9.53596       Err%=953496.250000       F=320641.69")
        lines.append(f"  2000   C=10.10101       Err%={self.last_change}       F=311000.25")
        with open(os.path.join(directory, "output.txt"), "w") as f:
            f.write("\n".join(lines) + "\n")


# 120^2 / 80 / 180 = 1 and 10 * 1 / 2 = 5 cells: one cell per unit.
WIDE_ROOM = dict(acc=120, ceil=80, wall=180, secd=10, cells_per_unit=1.0)
# 120^2 / 40 / 90 = 4 and 5 * 2 / 2 = 5 cells: two cells per unit, the same grid.
FINE_ROOM = dict(acc=120, ceil=40, wall=90, secd=5, cells_per_unit=2.0)
# Taller than wide.
TALL_ROOM = dict(acc=120, ceil=180, wall=80, secd=10, cells_per_unit=1.0)


def parse_peak(stdout):
    lines = stdout.splitlines()
    if len(lines) != 2:
        raise AssertionError(f"expected two lines on stdout, got:\n{stdout}")
    m = PEAK_LINE.match(lines[0])
    if not m:
        raise AssertionError(f"unexpected peak line: {lines[0]!r}")
    value, field_unit, height, unit, radius, unit2, breakdown = m.groups()
    if unit != unit2:
        raise AssertionError(f"two units in {lines[0]!r}")
    if not breakdown.endswith(field_unit):
        raise AssertionError(f"breakdown of air in another unit than the peak: {lines[0]!r}")
    return float(value), field_unit, float(height), float(radius), unit, lines[1]


class TempDirTest(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="plot-field-test-")
        self.dir = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

    def subdir(self, name):
        path = os.path.join(self.dir, name)
        os.mkdir(path)
        return path


class PicturesTest(TempDirTest):
    def test_golden_run_gives_two_pictures_shaped_like_the_room(self):
        run = os.path.join(self.dir, "run")
        shutil.copytree(GOLDEN, run)
        result = run_tool(cwd=run)
        self.assertEqual(result.returncode, 0, result.stderr)
        peak, field_unit, height, radius, unit, verdict = parse_peak(result.stdout)
        self.assertEqual((unit, field_unit), ("cm", "kV/cm"))
        self.assertGreater(peak, 0)
        self.assertTrue(verdict.startswith("Below the breakdown strength of air"), verdict)
        sizes = [png_size(os.path.join(run, name)) for name in PICTURES]
        self.assertEqual(sizes[0], sizes[1])
        width, wide_height = sizes[0]
        self.assertEqual(width, 1200)
        # The room is 400 cm wide and 250 cm high: a landscape picture.
        self.assertLess(wide_height, width)
        self.assertEqual(
            sorted(os.listdir(run)), sorted(os.listdir(GOLDEN) + list(PICTURES)),
            "only the two pictures are added beside the dumps",
        )

        tall = self.subdir("tall")
        Room(**TALL_ROOM).write(tall, lambda x, y: y / 180)
        self.assertEqual(run_tool(tall).returncode, 0)
        tall_width, tall_height = png_size(os.path.join(tall, "field.png"))
        self.assertEqual(tall_width, 1200)
        self.assertGreater(tall_height, tall_width)

        result = run_tool("--size", "800x600", run)
        self.assertEqual(result.returncode, 0, result.stderr)
        for name in PICTURES:
            self.assertEqual(png_size(os.path.join(run, name)), (800, 600), name)


class PeakFieldTest(TempDirTest):
    def test_uniform_field_between_floor_and_ceiling(self):
        # V rises linearly from 0 at the floor to the top voltage at the ceiling, so
        # |grad V| = top voltage / ceiling height everywhere, in every unit.
        cases = [
            # mult as printed, top voltage, room
            ("0.393701", 1e6, WIDE_ROOM),
            ("0.393701", 4e6, WIDE_ROOM),
            ("1.000000", 1e6, WIDE_ROOM),
            ("1.000000", 7e6, WIDE_ROOM),
            ("0.039370", 1e6, WIDE_ROOM),
            ("12.000000", 3e6, FINE_ROOM),
            ("39.370079", 1e6, FINE_ROOM),
        ]
        for mult, top, room_args in cases:
            with self.subTest(mult=mult, top=top, room=room_args["ceil"]):
                unit, inches_per_unit, field_unit = UNITS[mult]
                room = Room(**room_args, mult=mult, top=top)
                run = self.subdir(f"uniform-{mult}-{top:g}-{room.ceil}")
                room.write(run, lambda x, y: top * y / room.ceil_cells)
                result = run_tool(run)
                self.assertEqual(result.returncode, 0, result.stderr)
                peak, shown_unit, height, radius, shown_length, verdict = parse_peak(
                    result.stdout)
                per_unit = 2.54 if field_unit == "kV/cm" else 1.0
                expected = top / (room.ceil * inches_per_unit * per_unit) / 1000
                self.assertAlmostEqual(peak / expected, 1, delta=1e-4)
                self.assertEqual((shown_length, shown_unit), (unit, field_unit))
                self.assertTrue(0 <= height <= room.ceil and 0 <= radius <= room.wall)
                if expected > BREAKDOWN[field_unit]:
                    self.assertTrue(verdict.startswith("ABOVE the breakdown"), verdict)
                    # Every free node has the same field: all of them are above.
                    cells = (room.ceil_cells + 1) * (room.wall_cells + 1)
                    self.assertIn(f" {cells} cells of the half-section", verdict)
                else:
                    self.assertTrue(verdict.startswith("Below the breakdown"), verdict)

    def test_peak_is_the_strongest_free_node_and_where_it_lies(self):
        # V = a * x * y has |grad V| = a * sqrt(x^2 + y^2) (x, y in cells), exact for
        # central and one-sided differences alike. Conductor cells fill the top corner
        # at the wall, their inner part at an absurd potential: the field there must not
        # count, so the peak is the free node farthest from the floor corner on the axis.
        a = 10.0

        def kind(x, y):
            return 1 if x >= 170 and y >= 70 else 0

        def potential(x, y):
            return 1e9 if x >= 172 and y >= 72 else a * x * y

        for room_args in (WIDE_ROOM, FINE_ROOM):
            with self.subTest(cells_per_unit=room_args["cells_per_unit"]):
                room = Room(**room_args)
                run = self.subdir(f"bilinear-{room.cells_per_unit}")
                room.write(run, potential, kind)
                result = run_tool(run)
                self.assertEqual(result.returncode, 0, result.stderr)
                peak, field_unit, height, radius, unit, verdict = parse_peak(result.stdout)
                self.assertEqual(field_unit, "kV/in")

                cell_in = 1 / room.cells_per_unit  # inches, the unit being inches
                best = max(
                    (a * math.hypot(x, y) / cell_in / 1000, y, x)
                    for y in range(room.ceil_cells + 1)
                    for x in range(1, room.wall_cells + 1)
                    if not kind(x, y)
                )
                self.assertAlmostEqual(peak / best[0], 1, delta=1e-4)
                self.assertAlmostEqual(height, best[1] / room.cells_per_unit, places=6)
                self.assertAlmostEqual(radius, best[2] / room.cells_per_unit, places=6)

    def test_top_voltage_scales_the_field(self):
        room = Room(**WIDE_ROOM, top=1.0)
        room.write(self.dir, lambda x, y: y / room.ceil_cells)
        result = run_tool("--top-voltage", "5MV", self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        peak, _, _, _, _, verdict = parse_peak(result.stdout)
        self.assertAlmostEqual(peak / (5e6 / room.ceil / 1000), 1, delta=1e-4)
        self.assertTrue(verdict.startswith("Below the breakdown"), verdict)

    def test_top_voltage_is_read_as_the_other_programs_read_quantities(self):
        room = Room(**WIDE_ROOM, top=1.0)
        room.write(self.dir, lambda x, y: y / room.ceil_cells)
        cases = [
            # as given, volts or the phrase of the one-line refusal
            ("500kV", 5e5),
            ("500kv", 5e5),
            ("0.5 MV", 5e5),
            (" 500000V ", 5e5),
            ("500000", "has no unit"),
            ("500mV", "m is milli; mega is M"),
            ("1e39V", "between 1V and 1000MV"),
            ("-5kV", "between 1V and 1000MV"),
            ("infV", "is not a voltage"),
            ("500kA", "is not a voltage"),
        ]
        for text, expected in cases:
            with self.subTest(text):
                result = run_tool(f"--top-voltage={text}", self.dir)
                if isinstance(expected, str):
                    self.assertNotEqual(result.returncode, 0)
                    self.assertIn(expected, result.stderr)
                    self.assertEqual(len(result.stderr.strip().splitlines()), 2, result.stderr)
                else:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    peak = parse_peak(result.stdout)[0]
                    self.assertAlmostEqual(peak / (expected / room.ceil / 1000), 1, delta=1e-4)

    def test_wall_disagreeing_with_the_dump_takes_the_scale_from_the_dump(self):
        room = Room(**WIDE_ROOM, top=1e6)
        room.write(self.dir, lambda x, y: 1e6 * y / room.ceil_cells, header_wall=181)
        result = run_tool(self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("warning", result.stderr)
        self.assertIn("180", result.stderr)
        peak, *_ = parse_peak(result.stdout)
        # 180 cells across a wall of 181 inches.
        self.assertAlmostEqual(peak / (1e3 / room.ceil_cells * 180 / 181), 1, delta=1e-4)


class LabelsTest(TempDirTest):
    """What the pictures say, read back from the text the tool writes into each PNG."""

    @staticmethod
    def column_and_circle(x, y):
        # A conductor column on the axis and a measuring circle of 20 cells around it.
        if x <= 2 and y <= 30:
            return 1
        return -1 if round(math.hypot(x, y - 40)) == 20 else 0

    def test_axes_field_unit_and_legend_follow_the_design_unit(self):
        # The field is top / ceiling everywhere; each top voltage puts it above the
        # breakdown of air in that unit (100 kV/cm, 87.5 kV/in, ...).
        cases = [
            # mult as printed, top voltage, room
            ("0.039370", 8e5, WIDE_ROOM),  # 80 mm: 100 kV/cm
            ("0.393701", 8e6, WIDE_ROOM),  # 80 cm: 100 kV/cm
            ("39.370079", 2e8, FINE_ROOM),  # 40 m: 50 kV/cm
            ("1.000000", 7e6, WIDE_ROOM),  # 80 in: 87.5 kV/in
            ("12.000000", 4e7, FINE_ROOM),  # 40 ft: 83.3 kV/in
        ]
        for mult, top, room_args in cases:
            with self.subTest(mult=mult):
                unit, _, field_unit = UNITS[mult]
                room = Room(**room_args, mult=mult, top=top)
                run = self.subdir(f"labels-{mult}")
                room.write(run, lambda x, y: top * y / room.ceil_cells, self.column_and_circle)
                result = run_tool(run)
                self.assertEqual(result.returncode, 0, result.stderr)
                peak, *_, verdict = parse_peak(result.stdout)
                above = re.search(r" (\d+) cells of the half-section", verdict)
                self.assertIsNotNone(above, verdict)
                kv = f"{top / 1000:g} kV"

                potential = picture_labels(os.path.join(run, "potential.png"))
                field = picture_labels(os.path.join(run, "field.png"))
                for labels in (potential, field):
                    self.assertEqual(labels["x label"], f"distance from the coil's axis ({unit})")
                    self.assertEqual(labels["y label"], f"height above the floor ({unit})")
                    self.assertIn(f"top voltage {kv} (from the design)", labels["title"])
                    # The fixture's last pass line: C=10.10101, F=311000.25 Hz.
                    self.assertIn("pass 2000: C = 10.10101 pF, F = 311.000 kHz", labels["title"])
                self.assertEqual(potential["colour bar"], "potential (kV)")
                self.assertEqual(potential["legend"], [
                    f"equipotentials every {top / 10000:g} kV",
                    "conductors (fixed potentials)",
                    "measuring half-circle (charge taken here)",
                ])
                self.assertIn(f"({field_unit}", field["colour bar"])
                breakdown = f"{BREAKDOWN[field_unit]:g} {field_unit}"
                self.assertEqual(field["legend"], [
                    "conductors",
                    f"above the breakdown of air, {breakdown} ({above.group(1)} cells)",
                    f"peak {peak:.4g} {field_unit}",
                ])

    def test_title_says_where_the_top_voltage_comes_from(self):
        cases = [
            # design's top voltage, options, expected in both titles, peak in kV/in
            (1.0, [], "top voltage 1 V (the design's default; give --top-voltage for the coil's)",
             1 / 80 / 1000),
            (1.0, ["--top-voltage", "200kV"],
             "top voltage 200 kV (given by --top-voltage; the run was at 1 V)", 2e5 / 80 / 1000),
            (3e5, [], "top voltage 300 kV (from the design)", 3e5 / 80 / 1000),
            (250.0, [], "top voltage 250 V (from the design)", 250 / 80 / 1000),
        ]
        for top, options, expected, peak_kv_per_in in cases:
            with self.subTest(top=top, options=options):
                room = Room(**WIDE_ROOM, top=top)
                run = self.subdir(f"top-{top:g}-{len(options)}")
                room.write(run, lambda x, y: top * y / room.ceil_cells, self.column_and_circle)
                result = run_tool(*options, run)
                self.assertEqual(result.returncode, 0, result.stderr)
                peak, *_, verdict = parse_peak(result.stdout)
                self.assertAlmostEqual(peak / peak_kv_per_in, 1, delta=1e-4)
                self.assertIn(expected, verdict)
                for name in PICTURES:
                    self.assertIn(expected, picture_labels(os.path.join(run, name))["title"])

    def test_a_run_that_stopped_before_settling_says_so(self):
        unsettled = "the run stopped before the capacitance settled"
        cases = [
            # last pass's change as logged, whether the program stops on it
            ("5.925000", False),  # cut off by CONTROL-C, or still running
            ("0.000101", False),
            ("0.000100", True),  # may stand for a change just below 0.0001
            ("0.000057", True),
            ("-0.000400", True),  # the capacitance fell
            ("nan", True),
        ]
        for change, settled in cases:
            with self.subTest(change=change):
                room = Room(**WIDE_ROOM, top=1e5, last_change=change)
                run = self.subdir(f"settled-{change}")
                room.write(run, lambda x, y: 1e5 * y / room.ceil_cells, self.column_and_circle)
                result = run_tool(run)
                self.assertEqual(result.returncode, 0, result.stderr)
                lines = result.stdout.splitlines()
                titles = [picture_labels(os.path.join(run, name))["title"] for name in PICTURES]
                if settled:
                    self.assertNotIn(unsettled, result.stdout)
                    for title in titles:
                        self.assertNotIn(unsettled, title)
                    parse_peak(result.stdout)
                else:
                    self.assertEqual(
                        lines[0],
                        f"Not the answer: {unsettled} (last change {change} %); pass 2000 had"
                        " C = 10.10101 pF. The pictures show the field as it stood then.",
                    )
                    parse_peak("\n".join(lines[1:]))
                    for title in titles:
                        self.assertIn("pass 2000: C = 10.10101 pF, F = 311.000 kHz\n"
                                      f"Not settled: {unsettled} (last change {change} %)", title)


def replace_line(name, number, edit):
    def mutate(directory):
        path = os.path.join(directory, name)
        with open(path) as f:
            lines = f.read().split("\n")
        lines[number - 1] = edit(lines[number - 1])
        with open(path, "w") as f:
            f.write("\n".join(lines))

    return mutate


def rewrite(name, edit):
    def mutate(directory):
        path = os.path.join(directory, name)
        with open(path) as f:
            text = f.read()
        with open(path, "w") as f:
            f.write(edit(text))

    return mutate


def remove(name):
    return lambda directory: os.remove(os.path.join(directory, name))


def drop_value(line):
    return line.split(" ", 1)[1]


class BadInputTest(TempDirTest):
    CASES = [
        # what, mutation, file named, phrase in the message
        ("no diag", remove("diag.csv"), "diag.csv", "not found"),
        ("no potentials", remove("voutput.csv"), "voutput.csv", "not found"),
        ("no run log", remove("output.txt"), "output.txt", "not found"),
        ("short diag line", replace_line("diag.csv", 5, drop_value), "diag.csv",
         "line 5 has 360 values, line 1 has 361"),
        ("short potential line", replace_line("voutput.csv", 7, drop_value), "voutput.csv",
         "line 7 has 360 values, diag.csv has 361"),
        ("wider potentials", rewrite("voutput.csv", lambda t: t.replace("\n", "0.0 0.0 \n")),
         "voutput.csv", "line 1 has 363 values, diag.csv has 361"),
        ("even row", rewrite("diag.csv", lambda t: t.replace("\n", "0 \n")), "diag.csv",
         "odd number"),
        ("word in potentials", replace_line("voutput.csv", 3, lambda l: "abc " + drop_value(l)),
         "voutput.csv", "line 3: 'abc' is not a number"),
        ("nan in potentials", replace_line("voutput.csv", 4, lambda l: "-nan " + drop_value(l)),
         "voutput.csv", "not a finite potential"),
        ("unknown node kind", replace_line("diag.csv", 2, lambda l: "2 " + drop_value(l)),
         "diag.csv", "'2' is not a node kind"),
        ("potentials cut mid-line", rewrite("voutput.csv", lambda t: t[: len(t) // 2]),
         "voutput.csv", "incomplete"),
        ("potentials cut at a line end",
         rewrite("voutput.csv", lambda t: "".join(t.splitlines(True)[:40])),
         "voutput.csv", "incomplete, 40 of 81 grid lines"),
        ("potentials empty", rewrite("voutput.csv", lambda t: ""), "voutput.csv", "empty"),
        ("diag cut at a line end", rewrite("diag.csv", lambda t: "".join(t.splitlines(True)[:9])),
         "diag.csv", "incomplete, 9 of 81 grid lines"),
        ("potentials with an extra line",
         rewrite("voutput.csv", lambda t: t + t.splitlines(True)[0]), "voutput.csv",
         "82 lines, diag.csv has 81"),
        ("diag from a taller room", rewrite("diag.csv", lambda t: t + t.splitlines(True)[0]),
         "diag.csv", "82 lines, the room in output.txt has 81"),
        ("run log header only begun",
         rewrite("output.txt", lambda t: "".join(t.splitlines(True)[:10])), "output.txt",
         "header incomplete (10 of 27 lines)"),
        ("run log without top voltage",
         rewrite("output.txt", lambda t: t.replace(" Top Voltage = 1.000000\n", "")),
         "output.txt", "no 'Top Voltage' line"),
        ("run log in unknown unit",
         rewrite("output.txt", lambda t: t.replace("Multiplier = 1.000000", "Multiplier = 2.54")),
         "output.txt", "Scale Multiplier 2.540000 is none of mm, cm, in, ft, m"),
    ]

    def test_bad_dumps_give_one_clear_message_and_no_picture(self):
        for what, mutate, file_name, phrase in self.CASES:
            with self.subTest(what):
                run = self.subdir(what.replace(" ", "-"))
                room = Room(**WIDE_ROOM)
                room.write(run, lambda x, y: y / room.ceil_cells)
                mutate(run)
                result = run_tool(run)
                self.assertNotEqual(result.returncode, 0)
                message = result.stderr.strip()
                self.assertEqual(len(message.splitlines()), 1, message)
                self.assertIn(f"{file_name}: ", message)
                self.assertIn(phrase, message)
                self.assertEqual(result.stdout, "")
                for name in PICTURES:
                    self.assertFalse(os.path.exists(os.path.join(run, name)), name)

    def test_missing_directory_and_help(self):
        result = run_tool(os.path.join(self.dir, "nowhere"))
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("no such directory", result.stderr)
        result = run_tool("--help")
        self.assertEqual(result.returncode, 0)
        self.assertIn("usage: plot-field", result.stdout)


if __name__ == "__main__":
    unittest.main()
