#!/usr/bin/env python3
"""Every answer file of the project's own designs, and edge and random variants of
the toroid example, read by orvalix-studio as orvalix reads it: calculated by the
API as the file stands, and through read-input -> PUT -> calculate as the page
does, each against orvalix run on the same file.  Either both calculate, with
orvalix's passes and its four files byte for byte, or the studio refuses with a
reason where orvalix refuses (on the page, pressing Calculate is the
confirmation, so a file refused only at its confirmation calculates there).

ORVALIX_STUDIO and ORVALIX_PROGRAM name the programs; ORVALIX_EMULATOR, when set,
runs them.  Array sizes stay at 150 or below."""

import glob
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import studio_api_test as api  # noqa: E402  (the server helper)

ORVALIX = os.path.abspath(os.environ["ORVALIX_PROGRAM"]) if os.environ.get(
    "ORVALIX_PROGRAM") else ""
FILES = ("output.txt", "diag.csv", "voutput.csv", "soutput.csv")
LARGEST_ARRAY = 150


def answer_lines(text):
    """Indices of the lines that are no comments."""
    return [i for i, line in enumerate(text.split("\n")) if line and not line.startswith("*")]


def first_answer(text):
    for line in text.split("\n"):
        if not line.startswith("*"):
            return line
    return ""


def project_files():
    """(name, text) of the project's answer files with an array size of at most 150."""
    source = api.SOURCE_DIR
    paths = sorted(glob.glob(os.path.join(source, "tests", "golden", "*", "input.txt")))
    paths += sorted(glob.glob(os.path.join(source, "examples", "*", "input.txt")))
    # A few of the validation coils: the others differ from them in numbers only.
    paths += sorted(glob.glob(os.path.join(source, "examples", "validation", "*_a150.txt")))[::6]
    files = []
    for path in paths:
        with open(path, "rb") as f:
            text = f.read().decode("latin-1")
        try:
            size = float(first_answer(text).split()[0])
        except (ValueError, IndexError):
            size = 0
        if size <= LARGEST_ARRAY:
            files.append((os.path.relpath(path, source), text))
    return files


def replace_answer(text, index, line):
    """`text` with its index-th answer line (comments not counted) replaced."""
    lines = text.split("\n")
    lines[answer_lines(text)[index]] = line
    return "\n".join(lines)


def with_confirmation(text, line):
    """`text` with its last answer line, the confirmation, replaced (None: dropped)."""
    lines = text.split("\n")
    last = answer_lines(text)[-1]
    if line is None:
        del lines[last]
    else:
        lines[last] = line
    return "\n".join(lines)


def edge_files(toroid):
    """Variants of the toroid example on the edges of the dialogue's reading."""
    rail = 9  # the strike rail's height, the 10th answer
    top = 23  # the top voltage
    long_comment = "*" + "-" * 254 + "0"
    return [
        ("a blank and a star for an answer", replace_answer(toroid, rail, " *")),
        ("a dash for an answer", replace_answer(toroid, rail, "-")),
        ("words for an answer", replace_answer(toroid, rail, "none")),
        ("an empty top voltage", replace_answer(toroid, top, "")),
        ("a long comment whose tail is the answer", replace_answer(toroid, rail, long_comment)),
        ("a long answer line, its tail the next answer",
         replace_answer(replace_answer(toroid, rail + 1, "* the diameter is on the line above"),
                        rail, "0" + " " * 254 + "0")),
        ("a refused line passed over",
         replace_answer(toroid, rail, "-1\n0")),
        ("a refused array size", replace_answer(toroid, 0, "99")),
        ("the confirmation 0", with_confirmation(toroid, "0")),
        ("the confirmation yes", with_confirmation(toroid, "yes")),
        ("an empty confirmation", with_confirmation(toroid, "")),
        ("no confirmation", with_confirmation(toroid, None)),
        ("a terminal outside the grid", replace_answer(toroid, 17, "500")),
        ("the file ends early", "\n".join(toroid.split("\n")[:20])),
        ("CR LF line ends", toroid.replace("\n", "\r\n")),
    ]


def random_files(toroid, count, seed=34):
    """The toroid with answers replaced at random by what a builder might type."""
    rng = random.Random(seed)
    tokens = ["", "-", " *", ".", "none", "0", "-1", "1e39", "abc", "2", "12.5 in", "1e-3"]
    positions = len(answer_lines(toroid)) - 1
    files = []
    for n in range(count):
        text = toroid
        for _ in range(rng.randint(1, 3)):
            index = rng.randrange(1, positions)  # the array size stays
            if rng.random() < 0.5:
                line = rng.choice(tokens)
            else:
                value = float(text.split("\n")[answer_lines(text)[index]].split()[0] or 0)
                line = f"{value * rng.choice([0.5, 0.9, 1.1, 2]):g}"
            text = replace_answer(text, index, line)
        files.append((f"random design {n}", text))
    return files


def run_orvalix(folder, text):
    """orvalix on `text` in `folder`: the files it wrote (name -> bytes)."""
    os.makedirs(folder)
    with open(os.path.join(folder, "input.txt"), "wb") as f:
        f.write(text.encode("latin-1"))
    subprocess.run(api.EMULATOR + [ORVALIX], cwd=folder, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   start_new_session=True, timeout=600, check=False)
    return read_files(folder)


def read_files(folder):
    found = {}
    for name in FILES:
        path = os.path.join(folder, name)
        if os.path.exists(path):
            with open(path, "rb") as f:
                found[name] = f.read()
    return found


def logged_passes(output):
    """(capacitance, frequency) of each pass line of a run log."""
    return [(m.group(2), m.group(4)) for m in
            (api.PASS_LINE.match(line) for line in output.decode("latin-1").splitlines()) if m]


@unittest.skipUnless(api.PROGRAM and ORVALIX, "ORVALIX_STUDIO and ORVALIX_PROGRAM name the programs")
class AnswerFilesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Each cleanup is registered as soon as its thing exists, so that a failure
        # later in the set-up leaves no server running and no folder behind.
        cls.work = tempfile.mkdtemp(prefix="studio-files-")
        cls.addClassCleanup(shutil.rmtree, cls.work, ignore_errors=True)
        cls.folder = os.path.join(cls.work, "designs")
        os.mkdir(cls.folder)
        cls.server = api.Server(cls.folder)
        cls.addClassCleanup(cls.server.stop)
        with open(api.TOROID, "rb") as f:
            toroid = f.read().decode("latin-1")
        cls.files = project_files() + edge_files(toroid) + random_files(toroid, 6)

    def calculated(self, name, expected, what):
        """Follows the run of `name` to its end and compares it with orvalix's files."""
        passes, last = self.server.wait_for_end(name)
        self.assertIn(last["end"], ("converged", "falling", "not finite"), what)
        got = read_files(os.path.join(self.folder, name))
        self.assertEqual(sorted(got), sorted(expected), what)
        for file_name, content in expected.items():
            self.assertTrue(got[file_name] == content, f"{what}: {file_name} differs")
        self.assertEqual([(p["capacitance_pf"], p["frequency_hz"]) for p in passes],
                         logged_passes(expected["output.txt"]), what)

    def test_each_file_as_orvalix_reads_it(self):
        s = self.server
        self.assertGreater(len(self.files), 20)
        for n, (what, text) in enumerate(self.files):
            with self.subTest(what):
                expected = run_orvalix(os.path.join(self.work, f"orvalix{n}"), text)
                ran = "output.txt" in expected

                # The API's Calculate of the file as it stands.
                stands = f"file{n}"
                os.mkdir(os.path.join(self.folder, stands))
                with open(os.path.join(self.folder, stands, "input.txt"), "wb") as f:
                    f.write(text.encode("latin-1"))
                status, answer, _ = s.request("POST", f"/api/designs/{stands}/calculate")
                if ran:
                    self.assertEqual(status, 202, f"{what}: {answer}")
                    self.calculated(stands, expected, what)
                else:
                    self.assertEqual(status, 400, f"{what}: {answer}")
                    self.assertTrue(answer["reasons"], f"{what}: a refusal without a reason")
                confirmation_only = not ran and any(
                    "confirmation" in reason for reason in answer.get("reasons", []))

                # The page: the file read, its answers saved, then calculated.
                status, read, _ = s.request("POST", "/api/read-input", {"text": text})
                self.assertEqual(status, 200, read)
                if not read["complete"]:
                    self.assertFalse(ran, f"{what}: orvalix calculates what the page cannot read")
                    self.assertTrue(read["notes"], f"{what}: no note says why")
                    continue
                page = f"page{n}"
                status, saved, _ = s.request("PUT", f"/api/designs/{page}",
                                             {"answers": read["answers"]})
                if status != 200:
                    self.assertFalse(ran, f"{what}: the page refuses {read['answers']}: {saved}")
                    self.assertTrue(saved.get("error"), what)
                    continue
                status, answer, _ = s.request("POST", f"/api/designs/{page}/calculate")
                if ran or confirmation_only:
                    self.assertEqual(status, 202, f"{what}: {answer}")
                    if ran:
                        self.calculated(page, expected, what)
                    else:
                        s.wait_for_end(page)
                else:
                    self.assertEqual(status, 400, f"{what}: the page calculates it: {answer}")
                    self.assertTrue(answer["reasons"], what)


if __name__ == "__main__":
    unittest.main(verbosity=2)
