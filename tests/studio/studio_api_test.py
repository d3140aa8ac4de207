#!/usr/bin/env python3
"""orvalix-studio's HTTP API and its gate, against the running server: the token,
the Host and Origin checks, design names that would leave the folder, bodies too
large or malformed, the dialogue's refusals, a calculation with the digits of
output.txt, a stop that leaves a clean folder, two designs at once and the end of
the server by a signal.

ORVALIX_STUDIO names the program; ORVALIX_EMULATOR, when set, runs it (wine for
the Windows build); ORVALIX_INDUCTANCE names orvalix-inductance for the
comparison of the winding's inductance, ORVALIX_SWEEP orvalix-sweep for that of a
target search, ORVALIX_PROGRAM orvalix for a console run beside the server (each
skipped without it)."""

import http.client
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

try:
    import resource
except ImportError:  # not on Windows
    resource = None

SOURCE_DIR = os.environ.get("ORVALIX_SOURCE_DIR") or os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
)
PROGRAM = os.path.abspath(os.environ["ORVALIX_STUDIO"]) if os.environ.get("ORVALIX_STUDIO") else ""
EMULATOR = [part for part in os.environ.get("ORVALIX_EMULATOR", "").split(";") if part]
PRIMARY = os.path.abspath(os.environ["ORVALIX_PRIMARY"]) if os.environ.get(
    "ORVALIX_PRIMARY") else ""
INDUCTANCE = os.path.abspath(os.environ["ORVALIX_INDUCTANCE"]) if os.environ.get(
    "ORVALIX_INDUCTANCE") else ""
SWEEP = os.path.abspath(os.environ["ORVALIX_SWEEP"]) if os.environ.get("ORVALIX_SWEEP") else ""
RESONANCE = os.path.abspath(os.environ["ORVALIX_RESONANCE"]) if os.environ.get(
    "ORVALIX_RESONANCE") else ""
CONSOLE = os.path.abspath(os.environ["ORVALIX_PROGRAM"]) if os.environ.get(
    "ORVALIX_PROGRAM") else ""
# The server's own threads and CPU time are read from /proc, on Linux and not
# through an emulator.
# How long a wait lasts before it is called a hang.  It measures nothing: a slow
# machine (two CPUs, a sanitizer build, other tests beside it) only waits longer.
PATIENCE = 600
PROC = not EMULATOR and os.path.isdir("/proc/self/task")
# A build with the address and undefined-behaviour sanitizers: their own checks
# (of a virtual call, say) open a pipe, which fails once the file descriptors are
# used up, and end the program.
SANITIZED = os.environ.get("ORVALIX_SANITIZED", "0") not in ("", "0", "FALSE", "OFF")
TOROID = os.path.join(SOURCE_DIR, "examples", "toroid_coil", "input.txt")

TOROID_ANSWERS = {
    "array-size": 150, "units": 3, "coil-kind": 2, "ceiling": 96, "wall": 72,
    "primary-height": 8, "primary-inner-diameter": 8, "primary-outer-diameter": 24,
    "primary-outer-height": 8, "strike-rail-height": 0, "strike-rail-diameter": 0,
    "secondary-base": 10, "secondary-diameter": 6, "secondary-length": 24, "turns": 900,
    "wire-gauge": 24, "inductance": 25, "terminal-height": 38, "terminal-diameter": 4,
    "toroid-diameter": 16, "terminal2-height": 0, "terminal2-diameter": 0,
    "toroid2-diameter": 0, "top-voltage": 1,
}
PASS_LINE = re.compile(r"^ +(\d+) +C=(\S+) +Err%=(\S+) +F=(\S+)$")


def with_answers(**changes):
    answers = dict(TOROID_ANSWERS)
    for name, value in changes.items():
        answers[name.replace("_", "-")] = value
    return answers


def leftovers(folder):
    """Temporary and lock files in a design's folder."""
    return sorted(name for name in os.listdir(folder)
                  if name.endswith(".part") or name.endswith(".lock"))


def pass_lines(folder):
    with open(os.path.join(folder, "output.txt"), encoding="utf-8") as log:
        return [line.rstrip("\r\n") for line in log if "C=" in line]


class Server:
    """orvalix-studio --no-browser in a folder of its own."""

    def __init__(self, folder, options=(), preexec=None):
        self.folder = folder
        self.process = subprocess.Popen(
            EMULATOR + [PROGRAM, "--no-browser", *options, folder],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
            start_new_session=True, preexec_fn=preexec)
        line = self.process.stdout.readline()
        match = re.fullmatch(r"Open http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32})\n", line)
        if not match:
            self.process.kill()
            _, errors = self.process.communicate()
            raise AssertionError(f"unexpected first line {line!r}: {errors}")
        self.port = int(match.group(1))
        self.token = match.group(2)
        self.host = f"127.0.0.1:{self.port}"

    def request(self, method, path, body=None, headers=None, token=True, raw=None, repeated=()):
        """(status, parsed JSON or text, response headers); `repeated` holds
        (name, value) pairs sent after the others, a name again if need be.  A
        JSON answer must be UTF-8."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=PATIENCE)
        sent = {"Host": self.host}
        if token:
            sent["X-Studio-Token"] = self.token
        sent.update(headers or {})
        data = raw if raw is not None else (None if body is None else json.dumps(body).encode())
        connection.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
        for name, value in list(sent.items()) + list(repeated):
            if value is not None:
                connection.putheader(name, value)
        if data is not None:
            connection.putheader("Content-Length", str(len(data)))
        connection.endheaders()
        if data is not None:
            try:
                connection.send(data)
            except (BrokenPipeError, ConnectionResetError):
                pass
        response = connection.getresponse()
        kind = response.getheader("Content-Type", "")
        text = response.read().decode("utf-8", "strict" if "json" in kind else "replace")
        connection.close()
        return response.status, json.loads(text) if "json" in kind else text, response

    def wait_for_end(self, name, seen=(), limit=PATIENCE):
        """Follows a run's passes, after those `seen`, to its end: (passes, final answer)."""
        passes = list(seen)
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            status, answer, _ = self.request("GET", f"/api/designs/{name}/passes?from={len(passes)}")
            assert status == 200, answer
            passes += answer["passes"]
            if not answer["running"]:
                return passes, answer
        raise AssertionError(f"{name} did not end within {limit} s")

    def first_passes(self, name, limit=PATIENCE):
        """Waits, poll after poll, for a run's first passes (a slow build's pass may
        take longer than one poll)."""
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            status, answer, _ = self.request("GET", f"/api/designs/{name}/passes?from=0")
            assert status == 200, answer
            if answer["passes"] or not answer["running"]:
                return answer
        raise AssertionError(f"{name} showed no pass within {limit} s")

    def wait_for_sweep(self, name, limit=PATIENCE):
        """Polls a design's sweep until it has ended: its last state."""
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            status, state, _ = self.request("GET", f"/api/designs/{name}/sweep")
            assert status == 200, state
            if not state["running"]:
                return state
            time.sleep(0.2)
        raise AssertionError(f"the sweep of {name} did not end within {limit} s")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.communicate()


class StudioTest(unittest.TestCase):
    def setUp(self):
        # Each cleanup is registered as soon as its thing exists, so that a server that
        # fails to start leaves no folder behind, and one that started is always stopped.
        self.folder = tempfile.mkdtemp(prefix="studio-test-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        os.mkdir(os.path.join(self.folder, "toroid"))
        shutil.copy(TOROID, os.path.join(self.folder, "toroid", "input.txt"))
        self.server = Server(self.folder)
        self.addCleanup(self.server.stop)

    def design(self, name):
        return os.path.join(self.folder, name)

    def test_gate(self):
        s = self.server
        foreign_origin = {"Origin": "http://evil.example"}
        cases = [
            # (what, method, path, headers, send token, status)
            ("no token", "GET", "/api/designs", {}, False, 401),
            ("a wrong token", "GET", "/api/designs", {"X-Studio-Token": "0" * 32}, False, 401),
            ("the token of another length", "GET", "/api/designs",
             {"X-Studio-Token": s.token[:-1]}, False, 401),
            ("the page without a token", "GET", "/", {}, False, 401),
            ("a foreign Host", "GET", "/api/designs", {"Host": f"evil.example:{s.port}"}, True, 403),
            ("the loopback on another port", "GET", "/api/designs",
             {"Host": f"127.0.0.1:{s.port + 1}"}, True, 403),
            ("no Host", "GET", "/api/designs", {"Host": None}, True, 403),
            ("a foreign Origin on POST", "POST", "/api/designs/toroid/calculate", foreign_origin,
             True, 403),
            ("a foreign Origin on PUT", "PUT", "/api/designs/other", foreign_origin, True, 403),
            ("localhost as Host", "GET", "/api/questions", {"Host": f"localhost:{s.port}"}, True, 200),
            ("[::1] as Host", "GET", "/api/questions", {"Host": f"[::1]:{s.port}"}, True, 200),
            ("the cookie", "GET", "/api/questions",
             {"Cookie": f"a=b; studio_token_{s.port}={s.token}"}, False, 200),
            ("the cookie of the server on another port", "GET", "/api/questions",
             {"Cookie": f"studio_token_{s.port + 1}={s.token}"}, False, 401),
            ("the query", "GET", f"/api/questions?token={s.token}", {}, False, 200),
            ("the Host's own Origin on POST", "POST", "/api/check",
             {"Origin": f"http://{s.host}"}, True, 400),
        ]
        for what, method, path, headers, token, expected in cases:
            with self.subTest(what):
                status, answer, _ = s.request(method, path, body={} if method != "GET" else None,
                                              headers=headers, token=token)
                self.assertEqual(status, expected, answer)
                if status in (401, 403) and path.startswith("/api/"):
                    self.assertTrue(answer["error"])
                elif status in (401, 403):
                    # A browser that asks for a page gets one that says why.
                    self.assertIn("<html", answer)
        self.assertFalse(os.path.exists(self.design("other")))
        self.assertFalse(os.path.exists(os.path.join(self.design("toroid"), "output.txt")))

    def test_the_page_sets_the_cookie_from_the_query(self):
        status, text, response = self.server.request("GET", f"/?token={self.server.token}",
                                                     token=False)
        self.assertEqual(status, 200)
        self.assertIn("<html", text.lower())
        cookie = response.getheader("Set-Cookie", "")
        self.assertIn(f"studio_token_{self.server.port}={self.server.token}", cookie)
        for attribute in ("HttpOnly", "SameSite=Strict", "Path=/"):
            self.assertIn(attribute, cookie)

    def test_names_that_leave_the_folder(self):
        outside = os.path.join(os.path.dirname(self.folder), "studio-escape")
        cases = ["%2E%2E", ".", "a%2Fb", "%2E%2E%2Fstudio-escape", "%2Ftmp%2Fstudio-escape",
                 "a%5Cb", "-x", "C%3A", "a" * 65, "toroid%00"]
        for name in cases:
            with self.subTest(name):
                status, answer, _ = self.server.request(
                    "PUT", f"/api/designs/{name}", body={"answers": TOROID_ANSWERS})
                self.assertEqual(status, 400, answer)
                status, answer, _ = self.server.request("POST", f"/api/designs/{name}/calculate")
                self.assertEqual(status, 400, answer)
        self.assertFalse(os.path.exists(outside))
        self.assertEqual(sorted(os.listdir(self.folder)), ["toroid"])

    def test_bodies_that_are_refused(self):
        big = b'{"answers": {}, "pad": "' + b"x" * (1024 * 1024) + b'"}'
        cases = [
            # (what, raw body, status, words of the message)
            ("malformed JSON", b'{"answers": {', 400, "not JSON"),
            ("not an object", b"[1, 2]", 400, "object"),
            ("no answers", b"{}", 400, "answers"),
            ("a missing answer", json.dumps({"answers": {
                k: v for k, v in TOROID_ANSWERS.items() if k != "turns"}}).encode(), 400, "turns"),
            ("an unknown answer", json.dumps({"answers": with_answers(colour=3)}).encode(), 400,
             "colour"),
            # An answer without a number keeps the value before it, as the dialogue
            # reads such a line: the wall keeps no value and is refused.
            ("a non-number", json.dumps({"answers": with_answers(wall="far")}).encode(), 400,
             "refuses"),
            ("a list", json.dumps({"answers": with_answers(wall=[72])}).encode(), 400, "number"),
            ("1e39", json.dumps({"answers": with_answers(ceiling=1e39)}).encode(), 400, "range"),
            ("1e39 typed", json.dumps({"answers": with_answers(ceiling="1e39")}).encode(), 400,
             "range"),
            ("a line end", json.dumps({"answers": with_answers(wall="72\n1")}).encode(), 400,
             "one line"),
            ("a body over 1 MiB", big, 413, "1 MiB"),
        ]
        for what, raw, expected, words in cases:
            with self.subTest(what):
                status, answer, _ = self.server.request("PUT", "/api/designs/new", raw=raw)
                self.assertEqual(status, expected, answer)
                self.assertIn(words, answer["error"])
        self.assertFalse(os.path.exists(self.design("new")))
        # A number beyond the range is refused beside its own field.
        status, answer, _ = self.server.request("POST", "/api/check",
                                                {"answers": with_answers(wall="1e39")})
        self.assertEqual(status, 400, answer)
        self.assertEqual(answer["refusals"], [{"name": "wall", "question": 5, "message":
                                               "Beyond the range of numbers the calculation holds."}])

    def test_the_dialogues_refusals(self):
        cases = [
            # (answers, question, message)
            (with_answers(array_size=99), "array-size", "Must be between 100 and 100000!"),
            (with_answers(units=7), "units", "Try again!"),
            (with_answers(coil_kind=3), "coil-kind", "Must input 1 or 2!"),
            (with_answers(wall=40), "wall", "The walls are too close to the coil!"),
            (with_answers(turns=-1), "turns", "Must be greater than or equal to zero!"),
            (with_answers(inductance=0), "inductance", "Must be greater than zero!"),
            (with_answers(terminal2_diameter=-2), "terminal2-diameter",
             "Must be greater than or equal to zero!"),
            (with_answers(top_voltage=0.5), "top-voltage", "Must be greater than or equal to 1!"),
        ]
        for answers, name, message in cases:
            with self.subTest(name):
                status, answer, _ = self.server.request("POST", "/api/check", {"answers": answers})
                self.assertEqual(status, 200, answer)
                self.assertEqual([(r["name"], r["message"]) for r in answer["refusals"]],
                                 [(name, message)])
                self.assertIsNone(answer["drawing"])
                status, answer, _ = self.server.request("PUT", "/api/designs/refused",
                                                        {"answers": answers})
                self.assertEqual(status, 400, answer)
                self.assertEqual(answer["refusals"][0]["message"], message)
        self.assertFalse(os.path.exists(self.design("refused")))

    def test_check_gives_the_summary_the_errors_and_the_drawing(self):
        status, answer, _ = self.server.request("POST", "/api/check", {"answers": TOROID_ANSWERS})
        self.assertEqual(status, 200, answer)
        self.assertEqual(answer["refusals"], [])
        self.assertEqual(answer["errors"], [])
        self.assertIn("Terminal-1 Height (center) = 38.000000", answer["summary"])
        drawing = answer["drawing"]
        self.assertEqual(drawing["unit"], "in")
        cell = drawing["cell"]
        self.assertAlmostEqual(cell, 0.6, places=9)  # the secondary's radius in whole cells
        self.assertAlmostEqual(drawing["winding"]["radius"], 3.0, places=6)
        for length in (drawing["ceiling"], drawing["wall"], drawing["winding"]["base"],
                       drawing["winding"]["top"], drawing["primary"]["inner_height"]):
            self.assertAlmostEqual(length / cell, round(length / cell), places=4)
        self.assertEqual(len(drawing["terminals"]), 1)
        self.assertAlmostEqual(drawing["terminals"][0]["ring_radius"], 8, places=5)

        # A terminal above the ceiling: the confirmation's error, shown on the drawing.
        status, answer, _ = self.server.request("POST", "/api/check",
                                                {"answers": with_answers(terminal_height=120)})
        self.assertEqual(status, 200, answer)
        self.assertTrue(answer["errors"], answer)
        self.assertTrue(any("terminal" in p["what"] for p in answer["drawing"]["problems"]),
                        answer["drawing"]["problems"])
        # Doubtful proportions: the summary's warning.
        status, answer, _ = self.server.request("POST", "/api/check",
                                                {"answers": with_answers(wall=200)})
        self.assertIn("Walls are further than the ceiling height.", answer["warnings"])

    def test_input_files_read_and_written(self):
        with open(TOROID, encoding="utf-8") as source:
            text = source.read()
        status, answer, _ = self.server.request("POST", "/api/read-input", {"text": text})
        self.assertEqual(status, 200, answer)
        self.assertEqual(answer["answers"], {k: str(v) for k, v in TOROID_ANSWERS.items()})
        self.assertEqual(answer["refusals"], [])
        # A byte-order mark and a refused line, read as orvalix reads them.
        odd = "\ufeff" + text.replace("\n150\n", "\n99\n150\n", 1)
        status, answer, _ = self.server.request("POST", "/api/read-input", {"text": odd})
        self.assertEqual(answer["refusals"][0]["message"], "Must be between 100 and 100000!")
        self.assertTrue(any("byte-order mark" in note for note in answer["notes"]), answer)
        # Written and read back, the same answers; saved, the same file.
        status, written, _ = self.server.request("POST", "/api/input-text",
                                                 {"answers": TOROID_ANSWERS})
        status, again, _ = self.server.request("POST", "/api/read-input", {"text": written["text"]})
        self.assertEqual(again["answers"], {k: str(v) for k, v in TOROID_ANSWERS.items()})
        status, answer, _ = self.server.request("PUT", "/api/designs/saved",
                                                {"answers": TOROID_ANSWERS})
        self.assertEqual(status, 200, answer)
        with open(os.path.join(self.design("saved"), "input.txt"), encoding="utf-8") as saved:
            self.assertEqual(saved.read(), written["text"])
        # An input.txt over 256 KiB.
        status, answer, _ = self.server.request("POST", "/api/read-input",
                                                {"text": "*" * (256 * 1024 + 1)})
        self.assertEqual(status, 413, answer)

    def test_the_toroid_calculated_with_the_digits_of_its_run_log(self):
        s = self.server
        status, answer, _ = s.request("GET", "/api/designs/toroid/field")
        self.assertEqual(status, 404, answer)
        status, answer, _ = s.request("POST", "/api/designs/toroid/calculate")
        self.assertEqual(status, 202, answer)
        passes, final = s.wait_for_end("toroid")
        self.assertEqual(final["end"], "converged")
        self.assertEqual(final["result"], {"capacitance_pf": "24.33539", "frequency_hz": "204047.36"})
        lines = pass_lines(self.design("toroid"))
        self.assertEqual(len(passes), len(lines))
        for shown, line in zip(passes, lines):
            count, capacitance, change, frequency = PASS_LINE.match(line).groups()
            self.assertEqual((str(shown["pass"]), shown["capacitance_pf"], shown["change"],
                              shown["frequency_hz"]), (count, capacitance, change, frequency))
        self.assertEqual(leftovers(self.design("toroid")), [])
        status, designs, _ = s.request("GET", "/api/designs")
        self.assertEqual(designs[0]["last"], {"capacitance_pf": "24.33539",
                                              "frequency_hz": "204047.36", "passes": 20,
                                              "end": "converged"})
        status, field, _ = s.request("GET", "/api/designs/toroid/field")
        self.assertEqual(status, 200)
        self.assertEqual(len(field["potential"]), field["ysize"])
        # Per volt of the design's top voltage (1 V): a few cells lie above it.
        self.assertEqual(field["top_voltage"], 1)
        with open(os.path.join(self.design("toroid"), "voutput.csv"), encoding="ascii") as dump:
            highest = max(float(value) for line in dump for value in line.split())
        self.assertAlmostEqual(max(max(row) for row in field["potential"]), highest, places=6)
        self.assertGreater(field["peak_field"]["value"], 0)
        self.assertEqual({kind for row in field["conductors"] for kind in row}, {-1, 0, 1})
        # The run's frequency tunes the primary of the answers it ran.
        primary = {"turns": 10, "conductor": "0.25", "tank_capacitance": "20nF", "design": "toroid"}
        status, tuned, _ = s.request("POST", "/api/primary", dict(primary, answers=TOROID_ANSWERS))
        self.assertEqual(status, 200, tuned)
        # Saved over with another array size and not calculated again: the field keeps
        # the cell of the grid its dumps were made on, and the run is another design's.
        status, answer, _ = s.request("PUT", "/api/designs/toroid",
                                      {"answers": with_answers(array_size=300)})
        self.assertEqual(status, 200, answer)
        status, again, _ = s.request("GET", "/api/designs/toroid/field")
        self.assertEqual(status, 200)
        self.assertEqual((again["cell"], again["unit"]), (field["cell"], field["unit"]))
        self.assertEqual(again["peak_field"], field["peak_field"])
        status, answer, _ = s.request("POST", "/api/primary",
                                      dict(primary, answers=with_answers(array_size=300)))
        self.assertEqual(status, 400, answer)
        self.assertIn("belongs to another design", answer["error"])

    def test_a_refused_line_is_passed_over_as_orvalix_does(self):
        with open(TOROID, encoding="utf-8") as source:
            text = source.read()
        os.mkdir(self.design("retyped"))
        with open(os.path.join(self.design("retyped"), "input.txt"), "w", encoding="utf-8") as f:
            f.write(text.replace("\n3\n", "\n7\n3\n", 1))  # units 7: "Try again!"
        status, answer, _ = self.server.request("POST", "/api/designs/retyped/calculate")
        self.assertEqual(status, 202, answer)
        passes, final = self.server.wait_for_end("retyped")
        self.assertEqual(final["result"]["frequency_hz"], "204047.36")
        # A refused array size ends orvalix's run, and the answers may end early:
        # nothing to calculate either way.
        for refused in (text.replace("\n150\n", "\n99\n150\n", 1), "150\n3\n"):
            with open(os.path.join(self.design("retyped"), "input.txt"), "w",
                      encoding="utf-8") as f:
                f.write(refused)
            status, answer, _ = self.server.request("POST", "/api/designs/retyped/calculate")
            self.assertEqual(status, 400, answer)

    def test_the_last_run_is_read_by_a_new_server(self):
        s = self.server
        s.request("POST", "/api/designs/toroid/calculate")
        s.wait_for_end("toroid")
        s.stop()
        self.server = Server(self.folder)
        self.addCleanup(self.server.stop)
        status, design, _ = self.server.request("GET", "/api/designs/toroid")
        self.assertEqual(status, 200)
        self.assertEqual(design["last"]["frequency_hz"], "204047.36")
        self.assertEqual(len(design["passes"]), 20)
        self.assertFalse(design["running"])

    def test_a_stop_leaves_a_clean_folder(self):
        s = self.server
        s.request("PUT", "/api/designs/large", {"answers": with_answers(array_size=400)})
        status, answer, _ = s.request("POST", "/api/designs/large/calculate")
        self.assertEqual(status, 202, answer)
        first = s.first_passes("large")
        self.assertTrue(first["passes"], first)
        status, answer, _ = s.request("POST", "/api/designs/large/calculate")
        self.assertEqual(status, 409, answer)
        status, answer, _ = s.request("POST", "/api/designs/large/stop")
        self.assertEqual(status, 200, answer)
        passes, final = s.wait_for_end("large", first["passes"])
        self.assertEqual(final["end"], "stopped")
        lines = pass_lines(self.design("large"))
        self.assertEqual(len(lines), len(passes))
        self.assertLess(len(lines), 40, "the stop came long before the stop test")
        self.assertTrue(all(PASS_LINE.match(line) for line in lines), lines)
        self.assertEqual(leftovers(self.design("large")), [])
        self.assertEqual(sorted(os.listdir(self.design("large"))),
                         ["diag.csv", "input.txt", "output.txt", "soutput.csv", "voutput.csv"])
        status, answer, _ = s.request("POST", "/api/designs/large/stop")
        self.assertEqual(status, 409, answer)

    def test_two_designs_at_once(self):
        s = self.server
        s.request("PUT", "/api/designs/second", {"answers": TOROID_ANSWERS})
        for name in ("toroid", "second"):
            status, answer, _ = s.request("POST", f"/api/designs/{name}/calculate")
            self.assertEqual(status, 202, answer)
        status, designs, _ = s.request("GET", "/api/designs")
        self.assertEqual(sorted(d["name"] for d in designs if d["running"]), ["second", "toroid"])
        for name in ("toroid", "second"):
            passes, final = s.wait_for_end(name)
            self.assertEqual(final["result"]["frequency_hz"], "204047.36", name)
            self.assertEqual(len(pass_lines(self.design(name))), len(passes))
            self.assertEqual(leftovers(self.design(name)), [])

    @unittest.skipIf(EMULATOR, "a signal to the emulator is not CONTROL-C to the program")
    def test_a_signal_ends_the_server_without_leftovers(self):
        s = self.server
        s.request("PUT", "/api/designs/large", {"answers": with_answers(array_size=400)})
        s.request("POST", "/api/designs/large/calculate")
        answer = s.first_passes("large")
        self.assertTrue(answer["passes"], answer)
        s.process.send_signal(signal.SIGINT)
        self.assertEqual(s.process.wait(timeout=PATIENCE), -signal.SIGINT)
        self.assertEqual(leftovers(self.design("large")), [])
        self.assertTrue(all(PASS_LINE.match(line) for line in pass_lines(self.design("large"))))

    @unittest.skipUnless(INDUCTANCE, "ORVALIX_INDUCTANCE is not set")
    def test_the_inductance_is_the_companions(self):
        status, answer, _ = self.server.request("POST", "/api/inductance",
                                                {"answers": TOROID_ANSWERS})
        self.assertEqual(status, 200, answer)
        report = subprocess.run(EMULATOR + [INDUCTANCE], cwd=self.design("toroid"),
                                capture_output=True, text=True, check=True).stdout
        computed = re.search(r"Computed inductance \(round wire\): +(\S+) mH", report).group(1)
        difference = re.search(r"Difference, entered against computed: +(\S+) %", report).group(1)
        self.assertEqual(answer["inductance_mh"], computed)
        self.assertEqual(answer["difference_percent"], difference)
        self.assertEqual(answer["entered_mh"], "25")

    @unittest.skipUnless(RESONANCE, "ORVALIX_RESONANCE is not set")
    def test_the_resonance_is_the_companions(self):
        status, answer, _ = self.server.request("POST", "/api/resonance",
                                                {"answers": TOROID_ANSWERS})
        self.assertEqual(status, 200, answer)
        report = subprocess.run(EMULATOR + [RESONANCE], cwd=self.design("toroid"),
                                capture_output=True, text=True, check=True).stdout
        printed = re.findall(r"^(f\d+) = (\S+) kHz", report, re.M)
        self.assertEqual([(m["name"], m["frequency_khz"]) for m in answer["modes"]], printed)
        self.assertEqual(len(printed), 3)
        self.assertEqual(answer["unit"], "in")
        # The profiles are those of resonance.csv, to its six digits.
        with open(os.path.join(self.design("toroid"), "resonance.csv"), encoding="utf-8") as f:
            rows = [line.split(",") for line in f.read().splitlines()[1:]]
        served = [(m["name"], x, v, i) for m in answer["modes"]
                  for x, v, i in zip(answer["positions"], m["voltage"], m["current"])]
        self.assertEqual(len(served), len(rows))
        for (name, x, v, i), row in zip(served, rows):
            self.assertEqual(name, row[0])
            for value, text in zip((x, v, i), row[1:]):
                self.assertAlmostEqual(value, float(text), delta=1e-5 * max(1.0, abs(value)))
        self.assertAlmostEqual(answer["positions"][-1], TOROID_ANSWERS["secondary-length"])
        for mode in answer["modes"]:
            self.assertAlmostEqual(mode["voltage"][-1], 1.0)
            self.assertAlmostEqual(mode["current"][0], 1.0)
        refused = [
            ({"answers": with_answers(turns=0)}, 400, "needs a diameter, a length and turns"),
            ({"answers": with_answers(secondary_diameter=-1)}, 400, "refuses"),
            ({"answers": "none"}, 400, ""),
        ]
        for request, status_wanted, says in refused:
            with self.subTest(request=request):
                status, answer, _ = self.server.request("POST", "/api/resonance", request)
                self.assertEqual(status, status_wanted, answer)
                self.assertIn(says, answer["error"])

    @unittest.skipUnless(PRIMARY, "ORVALIX_PRIMARY is not set")
    def test_the_primary_is_the_companions(self):
        cases = [
            # (the request's primary, orvalix-primary's options)
            ({"turns": 10, "conductor": "0.25", "tank_capacitance": "20nF",
              "frequency": "204.05kHz"},
             ["--turns", "10", "--conductor", "0.25", "--tank-capacitance", "20nF",
              "--frequency", "204.05kHz"]),
            ({"turns": "12", "awg": "10", "tank_capacitance": "0.025 uF",
              "frequency": "0.21MHz"},
             ["--turns", "12", "--awg", "10", "--tank-capacitance", "25nF",
              "--frequency", "210kHz"]),
        ]
        for primary, options in cases:
            with self.subTest(options):
                status, answer, _ = self.server.request(
                    "POST", "/api/primary", dict(primary, answers=TOROID_ANSWERS))
                self.assertEqual(status, 200, answer)
                report = subprocess.run(EMULATOR + [PRIMARY] + options,
                                        cwd=self.design("toroid"), capture_output=True,
                                        text=True).stdout
                tap = re.search(r"Tap \(turns from the inner end\): +(\S+)", report).group(1)
                k = re.search(r"Coupling coefficient k: +(\S+)", report).group(1)
                self.assertEqual((answer["tap_turns"], answer["k"]), (tap, k))
                self.assertIn(f" Coupling coefficient k:", "\n".join(answer["lines"]))
        refused = [
            {"turns": 0, "conductor": "0.25", "tank_capacitance": "20nF", "frequency": "200kHz"},
            {"turns": "1e6", "conductor": "0.25", "tank_capacitance": "20nF",
             "frequency": "200kHz"},
            {"turns": 10, "tank_capacitance": "20nF", "frequency": "200kHz"},
            {"turns": 10, "conductor": "0.25", "awg": "10", "tank_capacitance": "20nF",
             "frequency": "200kHz"},
            {"turns": 10, "conductor": "0.25", "tank_capacitance": "20", "frequency": "200kHz"},
            {"turns": 10, "conductor": "0.25", "tank_capacitance": "1e39nF",
             "frequency": "200kHz"},
            {"turns": 10, "conductor": "0.25", "tank_capacitance": "20nF", "frequency": "200"},
            {"turns": 10, "conductor": "0.25", "tank_capacitance": "20nF", "frequency": "200mhz"},
            {"turns": 10, "conductor": "0.25", "tank_capacitance": "20nF", "design": "toroid"},
        ]
        for primary in refused:
            with self.subTest(primary):
                status, answer, _ = self.server.request(
                    "POST", "/api/primary", dict(primary, answers=TOROID_ANSWERS))
                self.assertEqual(status, 400, answer)
                self.assertTrue(answer["error"])
        # A primary whose turns all lie on one circle is refused for the reason the
        # program gives.
        one_circle = with_answers(primary_inner_diameter=24)
        status, answer, _ = self.server.request(
            "POST", "/api/primary", {"turns": 10, "conductor": "0.25", "tank_capacitance": "20nF",
                                     "frequency": "200kHz", "answers": one_circle})
        self.assertEqual(status, 400, answer)
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "input.txt"), "w", encoding="utf-8") as f:
                f.write("".join(f"{value}\n" for value in one_circle.values()) + "1\n")
            refusal = subprocess.run(EMULATOR + [PRIMARY, "--turns", "10", "--conductor", "0.25",
                                                 "--tank-capacitance", "20nF", "--frequency",
                                                 "200kHz"],
                                     cwd=folder, capture_output=True, text=True)
        self.assertEqual(refusal.returncode, 1, refusal.stdout)
        reason = refusal.stderr.split("(primary turns): ", 1)[1].rstrip("\n")
        self.assertEqual(answer["error"], "Questions 6 to 9 (primary turns): " + reason + ".")

    @unittest.skipUnless(PRIMARY and INDUCTANCE, "ORVALIX_PRIMARY or ORVALIX_INDUCTANCE is not set")
    def test_the_companions_limits_and_checks_word_for_word(self):
        def console(program, options, answers):
            with tempfile.TemporaryDirectory() as folder:
                with open(os.path.join(folder, "input.txt"), "w", encoding="utf-8") as f:
                    f.write("".join(f"{value}\n" for value in answers.values()) + "1\n")
                return subprocess.run(EMULATOR + [program] + options, cwd=folder,
                                      capture_output=True, text=True)

        tank = {"tank_capacitance": "20nF", "frequency": "200kHz"}
        tank_options = ["--tank-capacitance", "20nF", "--frequency", "200kHz"]
        refused = [
            # (what, the request's primary, orvalix-primary's options, the answers)
            ("1001 turns", {"turns": 1001, "conductor": "0.25"},
             ["--turns", "1001", "--conductor", "0.25"], TOROID_ANSWERS),
            ("a gauge beyond the table", {"turns": 10, "awg": "99"},
             ["--turns", "10", "--awg", "99"], TOROID_ANSWERS),
            ("a conductor wider than the inner turn", {"turns": 10, "conductor": "0.25"},
             ["--turns", "10", "--conductor", "0.25"], with_answers(primary_inner_diameter=0.2)),
            ("the winding's gauge beyond the table", {"turns": 10, "conductor": "0.25"},
             ["--turns", "10", "--conductor", "0.25"], with_answers(wire_gauge=99)),
        ]
        for what, primary, options, answers in refused:
            with self.subTest(what):
                run = console(PRIMARY, options + tank_options, answers)
                self.assertEqual(run.returncode, 1, run.stdout)
                reason = run.stderr.strip().rsplit(": ", 1)[1]
                status, answer, _ = self.server.request(
                    "POST", "/api/primary", dict(primary, answers=answers, **tank))
                self.assertEqual(status, 400, answer)
                self.assertIn(reason, answer["error"])
        # Turns closer than the conductor: the same warning in both.
        overlapping = with_answers(primary_outer_diameter=12)
        run = console(PRIMARY, ["--turns", "20", "--conductor", "0.25"] + tank_options,
                      overlapping)
        warning = re.search(r"Warning: the turns overlap.*", run.stdout).group(0)
        status, answer, _ = self.server.request(
            "POST", "/api/primary", dict({"turns": 20, "conductor": "0.25"},
                                         answers=overlapping, **tank))
        self.assertEqual(status, 200, answer)
        self.assertIn(" " + warning, answer["lines"])
        # The inductance refuses a gauge beyond the table as orvalix-inductance does.
        beyond = with_answers(wire_gauge=99)
        run = console(INDUCTANCE, [], beyond)
        self.assertEqual(run.returncode, 1, run.stdout)
        reason = run.stderr.strip().rsplit(": ", 1)[1]
        status, answer, _ = self.server.request("POST", "/api/inductance", {"answers": beyond})
        self.assertEqual(status, 400, answer)
        self.assertIn(reason, answer["error"])

    def test_a_sweep_with_its_target(self):
        s = self.server
        status, answer, _ = s.request("POST", "/api/designs/toroid/sweep", {
            "vary": "terminal-height", "from": "34", "to": "42", "step": "4",
            "target_frequency": "200kHz"})
        self.assertEqual(status, 202, answer)
        state = s.wait_for_sweep("toroid")
        self.assertEqual([row["value"] for row in state["rows"]], ["34", "38", "42"])
        for row in state["rows"]:
            folder = os.path.join(self.design("toroid"), "sweep", "terminal-height=" + row["value"])
            self.assertIn(row["end"], ("converged", "stopped on a falling pass"), row)
            count, capacitance, change, frequency = PASS_LINE.match(pass_lines(folder)[-1]).groups()
            self.assertEqual((row["capacitance_pf"], row["frequency_hz"]), (capacitance, frequency))
            self.assertEqual(leftovers(folder), [])
        self.assertEqual(state["rows"][1]["frequency_hz"], "204047.36")
        target = state["target"]
        self.assertTrue(target["monotonic"], target)
        self.assertEqual([(b["low"], b["high"]) for b in target["brackets"]], [("38", "42")])
        self.assertTrue(38 < float(target["brackets"][0]["interpolated"]) < 42, target)
        for bad in ({"vary": "colour", "from": 1, "to": 2, "step": 1},
                    {"vary": "terminal-height", "from": 40, "to": 30, "step": 1},
                    {"vary": "terminal-height", "from": 30, "to": 40},
                    {"vary": "terminal-height", "from": 0, "to": 1000, "step": 1},
                    {"vary": "terminal-height", "from": 0, "to": 1000, "target_frequency": "200kHz"},
                    {"vary": "terminal-height", "from": 30, "to": 40, "target_frequency": "200"},
                    {"vary": "units", "from": 1, "to": 3, "step": 1},
                    {"vary": "terminal-height", "from": "1e39", "to": "1e40", "step": 1},
                    {"vary": "terminal-height", "from": 1e39, "to": 2e39, "step": 1e39},
                    {"vary": "terminal-height", "from": "34in", "to": 42, "step": 4},
                    {"vary": "terminal-height", "from": True, "to": 42, "step": 4},
                    {"vary": "terminal-height", "from": 34, "to": 42, "step": 0},
                    {"vary": "terminal-height", "from": 34, "to": 42, "step": "-2"},
                    {"vary": "terminal-height", "from": 34, "to": 42, "step": "two"}):
            with self.subTest(bad):
                status, answer, _ = s.request("POST", "/api/designs/toroid/sweep", bad)
                self.assertEqual(status, 400, answer)
                self.assertTrue(answer["error"])
        # A step past the decimals a value takes says what the limit is.
        status, answer, _ = s.request("POST", "/api/designs/toroid/sweep", {
            "vary": "terminal-height", "from": "30", "to": "46", "step": "0.0000000001"})
        self.assertEqual(status, 400, answer)
        self.assertIn("has 10 decimals; a value takes at most 9", answer["error"])
        # The refused requests left the last sweep as it was.
        self.assertEqual(s.request("GET", "/api/designs/toroid/sweep")[1], state)
        self.assertEqual([row["warnings"] for row in state["rows"]], [[], [], []])

    def test_a_sweep_row_carries_the_warnings_of_its_variant(self):
        s = self.server
        status, answer, _ = s.request("POST", "/api/designs/toroid/sweep", {
            "vary": "toroid-diameter", "from": "64", "to": "80", "step": "16"})
        self.assertEqual(status, 202, answer)
        state = s.wait_for_sweep("toroid")
        self.assertEqual([row["value"] for row in state["rows"]], ["64", "80"])
        inside, through = state["rows"]
        self.assertEqual(inside["warnings"], [])
        self.assertEqual(len(through["warnings"]), 1, through)
        self.assertTrue(through["warnings"][0].startswith(
            "Terminal-1 reaches the measuring circle"), through)
        self.assertTrue(through["frequency_hz"], "the variant is calculated all the same")

    def test_runs_and_sweeps_share_the_cpus_and_a_sweep_stops(self):
        """A run takes every CPU; a sweep started beside it waits for one, shows the
        values it finished before, and stops with them kept."""
        s = self.server
        sweep = {"vary": "terminal-height", "from": "34", "to": "42", "step": "4"}
        self.assertEqual(s.request("POST", "/api/designs/toroid/sweep", sweep)[0], 202)
        first = s.wait_for_sweep("toroid")
        self.assertEqual([row["value"] for row in first["rows"]], ["34", "38", "42"])
        self.assertFalse(first["stopped"])
        os.mkdir(self.design("big"))
        with open(TOROID, encoding="utf-8") as source:
            # Hundreds of passes, each short enough for the stop to end it soon.
            text = source.read().replace("\n150\n", "\n600\n", 1)
        with open(os.path.join(self.design("big"), "input.txt"), "w", encoding="utf-8") as file:
            file.write(text)
        self.assertEqual(s.request("POST", "/api/designs/big/calculate")[0], 202)
        try:
            status, answer, _ = s.request("POST", "/api/designs/toroid/sweep",
                                          dict(sweep, to="50"))
            self.assertEqual(status, 202, answer)
            deadline = time.monotonic() + PATIENCE
            state = s.request("GET", "/api/designs/toroid/sweep")[1]
            while len(state["rows"]) < 3 and time.monotonic() < deadline:
                time.sleep(0.1)
                state = s.request("GET", "/api/designs/toroid/sweep")[1]
            # The values finished before show; the new ones wait for a CPU.
            self.assertTrue(state["running"], state)
            self.assertEqual(state["rows"], first["rows"])
            sweep_folder = os.path.join(self.design("toroid"), "sweep")
            waiting = [os.path.join(sweep_folder, "terminal-height=" + v) for v in ("46", "50")]
            for folder in waiting:
                self.assertFalse(os.path.exists(os.path.join(folder, "output.txt")), folder)
            status, answer, _ = s.request("POST", "/api/designs/toroid/sweep/stop")
            self.assertEqual(status, 200, answer)
            state = s.wait_for_sweep("toroid")
            self.assertTrue(state["stopped"], state)
            self.assertEqual(state["rows"], first["rows"])
            for folder in waiting:
                self.assertFalse(os.path.exists(os.path.join(folder, "output.txt")), folder)
            self.assertEqual(leftovers(sweep_folder), [])
            status, answer, _ = s.request("POST", "/api/designs/toroid/sweep/stop")
            self.assertEqual(status, 409, answer)
            # The run went on beside it all along.
            self.assertTrue(s.request("GET", "/api/designs/big")[1]["running"])
        finally:
            s.request("POST", "/api/designs/big/stop")
        s.wait_for_end("big")
        self.assertEqual(leftovers(self.design("big")), [])
        # The sweep again, with the CPUs free: the kept values are reused, the rest
        # calculated.
        self.assertEqual(s.request("POST", "/api/designs/toroid/sweep", dict(sweep, to="50"))[0],
                         202)
        state = s.wait_for_sweep("toroid")
        self.assertEqual([row["value"] for row in state["rows"]], ["34", "38", "42", "46", "50"])
        self.assertEqual(state["rows"][:3], first["rows"])

    @unittest.skipUnless(SWEEP, "ORVALIX_SWEEP is not set")
    def test_a_target_search_finds_what_orvalix_sweep_finds(self):
        """The page's search and orvalix-sweep --target-frequency on the same design
        calculate the same values to the same digits and give the same bracket and
        interpolated value."""
        s = self.server
        status, answer, _ = s.request("POST", "/api/designs/toroid/sweep", {
            "vary": "terminal-height", "from": "38", "to": "42", "target_frequency": "200kHz"})
        self.assertEqual(status, 202, answer)
        state = s.wait_for_sweep("toroid")
        console = os.path.join(self.folder, "console")
        os.mkdir(console)
        shutil.copy(TOROID, os.path.join(console, "input.txt"))
        report = subprocess.run(
            EMULATOR + [SWEEP, "--target-frequency", "200kHz", "--vary", "terminal-height=38:42"],
            cwd=console, capture_output=True, text=True, timeout=600)
        self.assertEqual(report.returncode, 0, report.stderr)
        between = re.search(r"lies between terminal-height = (\S+) \(.*\) and "
                            r"terminal-height = (\S+) \(", report.stdout)
        interpolated = re.search(r"Interpolated between them: terminal-height = (\S+)\.$",
                                 report.stdout, re.MULTILINE)
        self.assertIsNotNone(between, report.stdout)
        self.assertIsNotNone(interpolated, report.stdout)
        self.assertEqual(state["target"], {
            "brackets": [{"low": between.group(1), "high": between.group(2),
                          "interpolated": interpolated.group(1)}],
            "monotonic": "not monotonic" not in report.stdout})
        # The search moves a grid cell at a time: more values than the range's ends.
        values = sorted((name.split("=", 1)[1] for name in os.listdir(os.path.join(console, "sweep"))
                         if name.startswith("terminal-height=")), key=float)
        self.assertGreater(len(values), 2, values)
        self.assertEqual([row["value"] for row in state["rows"]], values)
        for row in state["rows"]:
            with self.subTest(value=row["value"]):
                folder = os.path.join(console, "sweep", "terminal-height=" + row["value"])
                _, capacitance, _, frequency = PASS_LINE.match(pass_lines(folder)[-1]).groups()
                self.assertEqual((row["capacitance_pf"], row["frequency_hz"]),
                                 (capacitance, frequency))

    def test_headers_given_twice_and_an_empty_origin(self):
        s = self.server
        own = f"http://{s.host}"
        cases = [
            # (what, method, headers, repeated headers, status)
            ("two Host headers", "GET", {}, [("Host", s.host)], 400),
            ("two Host headers, one foreign", "GET", {}, [("Host", "evil.example")], 400),
            ("two Origin headers", "POST", {"Origin": own}, [("Origin", "http://evil.example")],
             400),
            ("two Origin headers, both its own", "POST", {"Origin": own}, [("Origin", own)], 400),
            ("an empty Origin on POST", "POST", {"Origin": ""}, [], 403),
            ("an empty Origin on GET", "GET", {"Origin": ""}, [], 200),
        ]
        for what, method, headers, repeated, expected in cases:
            with self.subTest(what):
                status, answer, _ = s.request(method, "/api/designs/toroid/calculate"
                                              if method == "POST" else "/api/designs",
                                              headers=headers, repeated=repeated)
                self.assertEqual(status, expected, answer)
                if expected != 200:
                    self.assertTrue(answer["error"])
        self.assertFalse(os.path.exists(os.path.join(self.design("toroid"), "output.txt")))

    def test_a_pass_index_that_is_not_one(self):
        for text in ("-1", "", "x", "1.5", "+1", "99999999999999999999999"):
            with self.subTest(text):
                status, answer, _ = self.server.request(
                    "GET", f"/api/designs/toroid/passes?from={text}")
                self.assertEqual(status, 400, answer)
                self.assertIn("from", answer["error"])

    def test_a_file_that_is_not_utf8_lists_every_design(self):
        """A Latin-1 word on an answer line: the dialogue reads it as 0, the list
        shows its bytes replaced, and every design of the folder still lists."""
        os.mkdir(self.design("latin"))
        with open(TOROID, "rb") as source:
            text = source.read()
        # The strike-rail height, 0 in the example, as a word that holds no number.
        lines = text.split(b"\n")
        rail = lines.index(b"0")
        lines[rail] = "\u00e9t\u00e9".encode("latin-1")
        with open(os.path.join(self.design("latin"), "input.txt"), "wb") as file:
            file.write(b"\n".join(lines))
        status, designs, _ = self.server.request("GET", "/api/designs")
        self.assertEqual(status, 200, designs)
        self.assertEqual([d["name"] for d in designs], ["latin", "toroid"])
        self.assertIn("\ufffdt\ufffd", json.dumps(designs[0]["answers"], ensure_ascii=False))
        status, design, _ = self.server.request("GET", "/api/designs/latin")
        self.assertEqual(status, 200, design)
        self.assertEqual(design["name"], "latin")

    def test_names_windows_reserves_are_refused_everywhere(self):
        names = ["CON", "con", "Con.txt", "PRN", "aux", "NUL", "nul.tar.gz", "COM1", "com9.x",
                 "LPT1", "lpt9", "CON .txt"]
        for name in names:
            with self.subTest(name):
                quoted = name.replace(" ", "%20")
                status, answer, _ = self.server.request(
                    "PUT", f"/api/designs/{quoted}", body={"answers": TOROID_ANSWERS})
                self.assertEqual(status, 400, answer)
                self.assertIn("device name", answer["error"])
        self.assertEqual(os.listdir(self.folder), ["toroid"])
        # Names that only begin like one are designs.
        for name in ("COM10", "console", "LPT0x", "nully"):
            with self.subTest(name):
                status, answer, _ = self.server.request(
                    "PUT", f"/api/designs/{name}", body={"answers": TOROID_ANSWERS})
                self.assertEqual(status, 200, answer)

    def test_names_that_differ_in_case_are_one_design(self):
        s = self.server
        status, answer, _ = s.request("PUT", "/api/designs/TOROID",
                                      body={"answers": with_answers(turns=800)})
        self.assertEqual(status, 200, answer)
        self.assertEqual(os.listdir(self.folder), ["toroid"])
        status, design, _ = s.request("GET", "/api/designs/Toroid")
        self.assertEqual(status, 200, design)
        self.assertEqual((design["name"], design["answers"]["turns"]), ("toroid", "800"))
        self.assertEqual([d["name"] for d in s.request("GET", "/api/designs")[1]], ["toroid"])

    @unittest.skipUnless(CONSOLE, "ORVALIX_PROGRAM is not set")
    def test_a_console_runs_folder_shows_running_and_is_not_replaced(self):
        s = self.server
        folder = self.design("console")
        os.mkdir(folder)
        with open(TOROID, encoding="utf-8") as source:
            # A large grid: the run lasts minutes, and is killed once seen.
            text = source.read().replace("\n150\n", "\n2000\n", 1)
        with open(os.path.join(folder, "input.txt"), "w", encoding="utf-8") as file:
            file.write(text)
        console = subprocess.Popen(EMULATOR + [CONSOLE], cwd=folder, stdin=subprocess.PIPE,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + PATIENCE
            while time.monotonic() < deadline:
                listed = {d["name"]: d for d in s.request("GET", "/api/designs")[1]}
                if "console" in listed and listed["console"]["running"]:
                    break
                self.assertIsNone(console.poll(), "the console run ended before it was seen")
                time.sleep(0.1)
            else:
                self.fail("the console run never showed as running")
            self.assertFalse(listed["toroid"]["running"])
            self.assertTrue(s.request("GET", "/api/designs/console")[1]["running"])
            status, answer, _ = s.request("PUT", "/api/designs/console",
                                          body={"answers": TOROID_ANSWERS})
            self.assertEqual(status, 409, answer)
            self.assertIn("not replaced", answer["error"])
            with open(os.path.join(folder, "input.txt"), encoding="utf-8") as file:
                self.assertEqual(file.read(), text)
            for route in ("calculate", "stop"):
                status, answer, _ = s.request("POST", f"/api/designs/console/{route}")
                self.assertEqual(status, 409, answer)
        finally:
            console.kill()
            console.communicate()


class ServerLimitsTest(unittest.TestCase):
    """The server's timeouts, made short here (the defaults are checked in
    studio_test), its threads and its accept errors."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="studio-limits-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        os.mkdir(os.path.join(self.folder, "toroid"))
        shutil.copy(TOROID, os.path.join(self.folder, "toroid", "input.txt"))

    def start(self, options=(), preexec=None):
        server = Server(self.folder, options, preexec)
        self.addCleanup(server.stop)  # before the folder goes: cleanups run last first
        return server

    def answers_quickly(self, server):
        """A request answers on a fresh connection, well before any timeout."""
        started = time.monotonic()
        status, designs, _ = server.request("GET", "/api/designs")
        self.assertEqual(status, 200, designs)
        self.assertEqual([d["name"] for d in designs], ["toroid"])
        self.assertLess(time.monotonic() - started, 20)

    def test_slow_clients_are_closed(self):
        """Each wait of the server ends the connection when it runs out: a header
        sent a line at a time, a body that never ends, a connection left idle."""
        s = self.start(["--timeouts", "2:2:2"])
        head = f"PUT /api/designs/toroid HTTP/1.1\r\nHost: {s.host}\r\n".encode()
        cases = [
            # (what, the bytes sent first, the bytes sent again and again)
            ("a header that never ends", head, b"X-More: 1\r\n"),
            ("a body that never ends", head + b"X-Studio-Token: " + s.token.encode() +
             b"\r\nContent-Length: 1000000\r\n\r\n", b"{"),
            ("an idle connection", b"", b""),
        ]
        for what, first, again in cases:
            with self.subTest(what):
                client = socket.create_connection(("127.0.0.1", s.port))
                client.settimeout(0.5)
                client.sendall(first)
                started = time.monotonic()
                closed = False
                while not closed and time.monotonic() - started < 60:
                    try:
                        if again:
                            client.sendall(again)
                        closed = client.recv(4096) == b""
                    except socket.timeout:
                        pass
                    except (ConnectionResetError, BrokenPipeError):
                        closed = True
                client.close()
                self.assertTrue(closed, "still open after 60 s")
                # Not before its wait of 2 s, but long before 60 s.
                self.assertGreater(time.monotonic() - started, 1.5)
        self.assertEqual(read_file(os.path.join(self.folder, "toroid", "input.txt")),
                         read_file(TOROID))
        self.answers_quickly(s)

    @unittest.skipUnless(PROC, "the server's threads are read from /proc")
    def test_idle_connections_hold_no_thread(self):
        s = self.start()
        task = f"/proc/{s.process.pid}/task"
        # Once a request is answered, every thread the server keeps has started.
        self.answers_quickly(s)
        before = len(os.listdir(task))
        clients = [socket.create_connection(("127.0.0.1", s.port)) for _ in range(300)]
        try:
            # Accepted in turn: once this answers, the 300 before it are accepted too.
            self.answers_quickly(s)
            self.assertLessEqual(len(os.listdir(task)), before)
        finally:
            for client in clients:
                client.close()

    @unittest.skipUnless(PROC and resource, "needs /proc and resource limits")
    @unittest.skipIf(SANITIZED, "the sanitizers' checks need file descriptors this test uses up")
    def test_an_accept_error_does_not_spin(self):
        """With 24 file descriptors and 40 connections open, accept fails until
        some close: the server waits between tries rather than spinning a CPU."""

        def few_descriptors():
            resource.setrlimit(resource.RLIMIT_NOFILE, (24, 24))

        s = self.start(preexec=few_descriptors)
        clients = [socket.create_connection(("127.0.0.1", s.port)) for _ in range(40)]
        try:
            started_cpu = cpu_seconds(s.process.pid)
            time.sleep(3)
            used = cpu_seconds(s.process.pid) - started_cpu
            self.assertLess(used, 1.0, f"{used:.2f} s of CPU in 3 s while accept fails")
        finally:
            for client in clients:
                client.close()
        self.answers_quickly(s)


def read_file(path):
    with open(path, "rb") as file:
        return file.read()


def cpu_seconds(pid):
    """The user and system CPU time of a process so far."""
    with open(f"/proc/{pid}/stat", encoding="ascii") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


if __name__ == "__main__":
    if not PROGRAM:
        sys.exit("studio_api_test: set ORVALIX_STUDIO to the orvalix-studio program")
    unittest.main(verbosity=2)
