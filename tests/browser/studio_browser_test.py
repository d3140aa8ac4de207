#!/usr/bin/env python3
"""The design page in a real browser: headless Chromium driven by selenium
against a running orvalix-studio (on a free port) in an empty folder.

Environment: ORVALIX_STUDIO (the program), ORVALIX_PRIMARY (orvalix-primary, to
compare the tap with), ORVALIX_SOURCE_DIR (for the examples), ORVALIX_CHROMIUM
and ORVALIX_CHROMEDRIVER (else found on PATH), ORVALIX_SCREENSHOT_DIR (where the
screenshots go; else a temporary folder) and ORVALIX_README_SCREENSHOT (a path
the page's screenshot is also copied to, for the README) and
ORVALIX_NARROW_SCREENSHOT (where the whole page at 800 px wide is copied to).
"""

import base64
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from selenium.common.exceptions import NoSuchElementException, StaleElementReferenceException
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

SOURCE_DIR = os.environ.get(
    "ORVALIX_SOURCE_DIR", os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
)
TOROID = os.path.join(SOURCE_DIR, "examples", "toroid_coil", "input.txt")
BARE = os.path.join(SOURCE_DIR, "examples", "bare_coil", "input.txt")
# How long a wait lasts before it is called a hang.  It measures nothing: a slow
# machine (two CPUs, a sanitizer build, other tests beside it) only waits longer.
PATIENCE = 600
# A run that takes many passes, so that it can be stopped on its way.
LONG_ARRAY_SIZE = "500"
# Two runs long enough to overlap while the second is started.
BOTH_ARRAY_SIZE = "400"


def tool(variable, *names):
    path = os.environ.get(variable)
    if path:
        return path
    for name in names:
        found = shutil.which(name)
        if found:
            return found
    return None


def answer_lines(path):
    """The answer lines of an input.txt as numbers, comments left out."""
    with open(path, encoding="utf-8-sig") as f:
        lines = [line.strip() for line in f if line.strip() and not line.startswith("*")]
    return [float(line.split()[0]) for line in lines]


def pass_lines(output_txt):
    """The whole pass lines of an output.txt so far."""
    with open(output_txt, encoding="utf-8", errors="replace") as f:
        return [line for line in f if "Err%=" in line and line.endswith("\n")]


def last_pass(output_txt):
    """(C, F) of the last pass line of an output.txt, as printed."""
    found = None
    with open(output_txt, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = re.search(r"C=\s*(\S+)\s+Err%=\s*\S+\s+F=\s*(\S+)", line)
            if m:
                found = (m.group(1), m.group(2))
    return found


def leftovers(folder):
    """Temporary and lock files anywhere under a folder."""
    bad = []
    for root, _, files in os.walk(folder):
        for name in files:
            if name.endswith(".part") or "lock" in name:
                bad.append(os.path.relpath(os.path.join(root, name), folder))
    return bad


def field_dump(path):
    """A field dump's rows as the half from the axis out (from x = 1), the floor
    row first: the file mirrors each row about the axis and starts at the ceiling."""
    rows = []
    with open(path, encoding="ascii") as f:
        for line in f:
            values = [float(v) for v in line.split()]
            if values:
                rows.append(values[len(values) - (len(values) + 1) // 2:])
    rows.reverse()
    return rows


class Studio:
    """orvalix-studio serving a temporary folder."""

    def __init__(self, program):
        self.folder = tempfile.mkdtemp(prefix="studio-page-")
        self.process = None
        try:
            self.start(program)
        except BaseException:
            self.close()
            raise

    def start(self, program):
        self.process = subprocess.Popen(
            [program, "--no-browser", self.folder],
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
            text=True,
        )
        lines = queue.Queue()
        self.output = []

        def read():
            for line in self.process.stdout:
                self.output.append(line)
                lines.put(line)

        threading.Thread(target=read, daemon=True).start()
        deadline = time.monotonic() + PATIENCE
        self.url = None
        while self.url is None and time.monotonic() < deadline:
            try:
                line = lines.get(timeout=1)
            except queue.Empty:
                if self.process.poll() is not None:
                    break
                continue
            m = re.match(r"Open (http://127\.0\.0\.1:\d+/\?token=\S+)", line.strip())
            if m:
                self.url = m.group(1)
        if self.url is None:
            raise RuntimeError("orvalix-studio printed no URL: " + "".join(self.output))
        self.port = int(re.match(r"http://127\.0\.0\.1:(\d+)/", self.url).group(1))

    def close(self):
        """Ends the server as CONTROL-C does and removes its folder; returns its exit
        status."""
        if self.process is not None and self.process.poll() is None:
            if os.name == "nt":
                self.process.terminate()
            else:
                self.process.send_signal(signal.SIGINT)
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)
        return self.process.returncode if self.process is not None else None


class PageTest(unittest.TestCase):
    """One server and one browser for the whole class; each test opens the page
    afresh and uses design names of its own."""

    @classmethod
    def setUpClass(cls):
        program = os.environ.get("ORVALIX_STUDIO")
        chromium = tool("ORVALIX_CHROMIUM", "chromium", "chromium-browser", "google-chrome")
        driver = tool("ORVALIX_CHROMEDRIVER", "chromedriver")
        if not program or not chromium or not driver:
            raise RuntimeError(
                "needs ORVALIX_STUDIO, Chromium and chromedriver (Debian: apt-get install chromium chromium-driver python3-selenium)"
            )
        # Each cleanup is registered as soon as its thing exists: a browser that does
        # not start leaves no server running and no folder behind.
        cls.shots = os.environ.get("ORVALIX_SCREENSHOT_DIR") or tempfile.mkdtemp(prefix="studio-shots-")
        os.makedirs(cls.shots, exist_ok=True)
        cls.downloads = tempfile.mkdtemp(prefix="studio-downloads-")
        cls.addClassCleanup(shutil.rmtree, cls.downloads, True)
        cls.studio = Studio(program)
        cls.addClassCleanup(cls.studio.close)
        options = webdriver.ChromeOptions()
        options.binary_location = chromium
        for arg in (
            "--headless",
            "--disable-gpu",
            "--disable-quic",
            "--no-first-run",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--window-size=1440,1200",
            "--force-device-scale-factor=1",
        ):
            options.add_argument(arg)
        cls.profile = tempfile.mkdtemp(prefix="studio-chromium-")
        cls.addClassCleanup(shutil.rmtree, cls.profile, True)
        options.add_argument("--user-data-dir=" + cls.profile)
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.add_experimental_option(
            "prefs", {"download.default_directory": cls.downloads, "download.prompt_for_download": False}
        )
        cls.driver = webdriver.Chrome(service=Service(executable_path=driver), options=options)
        cls.addClassCleanup(cls.driver.quit)
        cls.driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": cls.downloads})

    # ------------------------------------------------------------ helpers

    def open_page(self):
        self.driver.get(self.studio.url)
        self.wait(lambda d: d.execute_script("return document.body.dataset.ready === '1'"))

    def wait(self, condition, message=""):
        return WebDriverWait(self.driver, PATIENCE, poll_frequency=0.1).until(condition, message)

    def el(self, element_id):
        return self.driver.find_element(By.ID, element_id)

    def text(self, element_id):
        return self.el(element_id).text.strip()

    def type_answer(self, name, value):
        field = self.el("answer-" + name)
        if field.tag_name == "select":
            Select(field).select_by_value(str(value))
        else:
            # Selected and typed over, so that the page hears every change, to
            # an empty field too (clear() alone sends no input event).
            field.send_keys(Keys.CONTROL, "a")
            field.send_keys(Keys.DELETE)
            if str(value):
                field.send_keys(str(value))
        self.wait_checked()

    def wait_checked(self):
        """Until the answers as they stand now have been checked and drawn."""
        self.wait(lambda d: d.execute_script("return window.studio.checkSeq > 0 && !window.studio.pending"),
                  "the answers were not checked")

    def open_file(self, path):
        # The notes of a file opened before are not taken for this one's.
        self.driver.execute_script("document.getElementById('read-notes').replaceChildren();")
        self.el("open-input").send_keys(path)
        self.wait(lambda d: "Read input.txt" in self.text("read-notes"), "the file was not read")
        self.wait_checked()

    def answers(self):
        return self.driver.execute_script("return answers();")

    def name_design(self, name):
        field = self.el("design-name")
        field.clear()
        field.send_keys(name)

    def calculate(self, name):
        self.name_design(name)
        self.el("calculate").click()
        self.wait(lambda d: self.el("run-end").get_attribute("data-end"), name + " did not end")
        return self.el("run-end").get_attribute("data-end")

    def folder(self, name):
        return os.path.join(self.studio.folder, name)

    def shot(self, file_name, element_id=None):
        path = os.path.join(self.shots, file_name)
        if element_id:
            self.driver.execute_script("arguments[0].scrollIntoView({block: 'center'});", self.el(element_id))
            self.el(element_id).screenshot(path)
        else:
            self.driver.execute_script("window.scrollTo(0, 0);")
            self.driver.save_screenshot(path)
        return path

    def api(self, method, path, body=None):
        """The page's own request function, from inside the page."""
        return self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "api(arguments[0], arguments[1], arguments[2] === null ? undefined : arguments[2])"
            ".then((data) => done({data}), (e) => done({error: e.message, status: e.status, data: e.data}));",
            method, path, body)


class CalculateTest(PageTest):
    def test_example_opened_from_a_file_gives_the_programs_figures(self):
        self.open_page()
        self.open_file(TOROID)
        self.assertEqual(self.el("answer-array-size").get_attribute("value"), "150")
        self.assertEqual(self.el("answer-terminal-height").get_attribute("value"), "38")
        self.assertEqual(self.calculate("toroid"), "converged")
        self.assertEqual(self.text("result-capacitance"), "24.33539")
        self.assertEqual(self.text("result-frequency"), "204047.36")
        # The page's figures are those of the last pass line in the folder's output.txt.
        self.assertEqual(last_pass(os.path.join(self.folder("toroid"), "output.txt")), ("24.33539", "204047.36"))
        rows = self.driver.find_elements(By.CSS_SELECTOR, "#pass-table tbody tr")
        self.assertGreater(len(rows), 1)
        self.assertEqual(rows[-1].find_elements(By.TAG_NAME, "td")[1].text, "24.33539")
        self.assertEqual(self.el("pass-chart").get_attribute("data-points"), str(len(rows)))
        self.assertEqual(sorted(n for n in os.listdir(self.folder("toroid")) if n.endswith(".txt")),
                         ["input.txt", "output.txt"])
        self.assertEqual(leftovers(self.studio.folder), [])
        path = self.shot("studio.png")
        self.shot("pass-chart.png", "run-section")
        readme = os.environ.get("ORVALIX_README_SCREENSHOT")
        if readme:
            shutil.copyfile(path, readme)

        # Loaded again (the address no longer shows the token: the cookie carries it),
        # the page lists the design with its last F, not recalculated.
        self.assertNotIn("token=", self.driver.current_url)
        before = os.path.getmtime(os.path.join(self.folder("toroid"), "output.txt"))
        self.driver.refresh()
        self.wait(lambda d: d.execute_script("return document.body.dataset.ready === '1'"))
        entry = self.wait(lambda d: d.find_element(By.CSS_SELECTOR, '#design-list li[data-name="toroid"]'))
        self.assertIn("F = 204047.36 Hz", entry.text)
        entry.find_element(By.TAG_NAME, "button").click()
        self.wait(lambda d: self.text("result-frequency") == "204047.36")
        self.assertEqual(os.path.getmtime(os.path.join(self.folder("toroid"), "output.txt")), before)

    def test_stop_leaves_whole_files_and_no_lock(self):
        self.open_page()
        self.open_file(TOROID)
        self.type_answer("array-size", LONG_ARRAY_SIZE)
        self.name_design("stopped")
        self.el("calculate").click()
        self.wait(lambda d: len(d.find_elements(By.CSS_SELECTOR, "#pass-table tbody tr")) >= 1,
                  "no pass arrived")
        self.el("stop").click()
        self.wait(lambda d: self.el("run-end").get_attribute("data-end"), "the run did not stop")
        self.assertEqual(self.el("run-end").get_attribute("data-end"), "stopped")
        # The time shown says that the run was stopped, not that it gave the answer.
        self.wait(lambda d: re.match(r"stopped: stopped after [\d.]+ s, at pass \d+", self.text("run-state")),
                  self.text("run-state"))
        self.assertIn("not the answer", self.text("run-state"))
        folder = self.folder("stopped")
        self.assertIn("input.txt", os.listdir(folder))
        self.assertIn("output.txt", os.listdir(folder))
        self.assertEqual(leftovers(folder), [])
        # Every pass line whole, the last one the page shows.
        self.assertEqual(last_pass(os.path.join(folder, "output.txt")),
                         (self.text("result-capacitance"), self.text("result-frequency")))
        with open(os.path.join(folder, "output.txt"), encoding="utf-8", errors="replace") as f:
            for line in f:
                if "C=" in line and "Err%=" in line:
                    self.assertRegex(line, r"C=\S+\s+Err%=\S+\s+F=\d+\.\d\d\s*$")

    def test_a_run_goes_on_while_the_page_is_closed(self):
        self.open_page()
        self.open_file(TOROID)
        self.type_answer("array-size", LONG_ARRAY_SIZE)
        self.name_design("away")
        self.el("calculate").click()
        self.wait(lambda d: d.find_elements(By.CSS_SELECTOR, "#pass-table tbody tr"), "no pass arrived")
        self.driver.get("about:blank")
        # With no page open the run goes on: its log grows by a pass.
        log = os.path.join(self.folder("away"), "output.txt")
        away = len(pass_lines(log))
        self.wait(lambda d: len(pass_lines(log)) > away, "the run did not go on")
        self.open_page()
        entry = self.wait(lambda d: d.find_element(By.CSS_SELECTOR, '#design-list li[data-name="away"]'))
        self.assertIn("calculating", entry.text)
        entry.find_element(By.TAG_NAME, "button").click()
        # Reopened, the page follows the run from its first pass on, and can stop it.
        self.wait(lambda d: self.el("stop").is_enabled())
        shown = len(self.driver.find_elements(By.CSS_SELECTOR, "#pass-table tbody tr"))
        self.wait(lambda d: len(d.find_elements(By.CSS_SELECTOR, "#pass-table tbody tr")) > shown)
        self.el("stop").click()
        self.wait(lambda d: self.el("run-end").get_attribute("data-end"), "the run did not stop")
        self.assertEqual(self.el("run-end").get_attribute("data-end"), "stopped")
        self.assertEqual(last_pass(os.path.join(self.folder("away"), "output.txt")),
                         (self.text("result-capacitance"), self.text("result-frequency")))
        rows = self.driver.find_elements(By.CSS_SELECTOR, "#pass-table tbody tr")
        self.assertEqual([int(r.find_element(By.TAG_NAME, "td").text) for r in rows],
                         [1000 * (i + 1) for i in range(len(rows))])

    def test_two_designs_calculate_at_once(self):
        self.open_page()
        started = []
        for name, path in (("first", TOROID), ("second", BARE)):
            self.el("new-design").click()
            self.open_file(path)
            self.type_answer("array-size", BOTH_ARRAY_SIZE)
            self.name_design(name)
            self.el("calculate").click()
            self.wait(lambda d: d.find_elements(By.CSS_SELECTOR, f'#design-list li.running[data-name="{name}"]')
                      or self.el("run-end").get_attribute("data-end"))
            started.append(name)
        running = self.api("GET", "/api/designs")["data"]
        both = [d["name"] for d in running if d["running"]]
        self.assertEqual(sorted(both), ["first", "second"], "the two runs did not overlap")
        # Overlapping is what is shown: both are stopped after a pass each rather than
        # left to converge.
        for name in started:
            log = os.path.join(self.folder(name), "output.txt")
            self.wait(lambda d: os.path.exists(log) and pass_lines(log), name + " wrote no pass")
            stopped = self.api("POST", f"/api/designs/{name}/stop")
            self.assertIn(stopped.get("status"), (None, 409), stopped)  # 409: it had ended
        for name in started:
            selector = f'#design-list li[data-name="{name}"]:not(.running) button'
            self.wait(lambda d: d.find_elements(By.CSS_SELECTOR, selector))
            # The list is rebuilt when a design's state changes: an entry found just
            # before may be gone by the click, so the click is tried on a fresh one.
            self.wait(lambda d: click_fresh(d, selector))
            self.wait(lambda d: self.el("design-name").get_attribute("value") == name and
                      self.el("run-end").get_attribute("data-end"))
            self.assertEqual(last_pass(os.path.join(self.folder(name), "output.txt")),
                             (self.text("result-capacitance"), self.text("result-frequency")), name)
        self.assertEqual(leftovers(self.studio.folder), [])

    def test_a_refused_design_is_neither_calculated_nor_saved(self):
        self.open_page()
        self.el("new-design").click()
        self.wait_checked()
        before = sorted(os.listdir(self.studio.folder))
        self.type_answer("terminal-height", "200")
        self.el("calculate").click()
        self.wait(lambda d: self.text("run-state").startswith("Not calculated"), self.text("run-state"))
        self.assertEqual(sorted(os.listdir(self.studio.folder)), before)
        self.assertTrue(self.text("errors"))

    def test_at_800_px_wide_the_page_is_one_column(self):
        self.open_page()
        self.open_file(TOROID)
        self.assertEqual(self.calculate("narrow"), "converged")
        self.driver.set_window_size(800, 1200)
        self.addCleanup(self.driver.set_window_size, 1440, 1200)
        self.wait(lambda d: d.execute_script("return window.innerWidth") <= 800)
        box = self.driver.execute_script("""
            const r = (id) => document.getElementById(id).getBoundingClientRect();
            const table = r("pass-table"), form = r("form-section"), drawing = r("drawing-section");
            return {width: window.innerWidth, scroll: document.documentElement.scrollWidth,
                    tableRight: table.right, tableBox: r("pass-table").width,
                    tableBoxShown: document.querySelector("#pass-table").closest(".table-box").clientWidth,
                    formBottom: form.bottom, drawingTop: drawing.top,
                    frequencyRight: r("result-frequency").right};""")
        # No sideways scrolling; the drawing under the answers, not over them; the
        # pass table and F whole within the window.
        self.assertLessEqual(box["scroll"], box["width"], box)
        self.assertLessEqual(box["formBottom"], box["drawingTop"], box)
        self.assertLessEqual(box["tableRight"], box["width"], box)
        self.assertLessEqual(box["tableBox"], box["tableBoxShown"] + 1, box)
        self.assertLessEqual(box["frequencyRight"], box["width"], box)
        # The whole page, top to bottom, as it reflows.
        height = self.driver.execute_script("return document.documentElement.scrollHeight")
        shot = self.driver.execute_cdp_cmd("Page.captureScreenshot", {
            "format": "png", "captureBeyondViewport": True,
            "clip": {"x": 0, "y": 0, "width": box["width"], "height": height, "scale": 1}})
        path = os.path.join(self.shots, "studio-800.png")
        with open(path, "wb") as f:
            f.write(base64.b64decode(shot["data"]))
        narrow = os.environ.get("ORVALIX_NARROW_SCREENSHOT")
        if narrow:
            shutil.copyfile(path, narrow)


def click_fresh(driver, selector):
    """Clicks the element `selector` finds now; false when it went stale meanwhile."""
    try:
        driver.find_element(By.CSS_SELECTOR, selector).click()
        return True
    except (StaleElementReferenceException, NoSuchElementException):
        return False


class FormTest(PageTest):
    def test_refused_answers_show_the_dialogues_message(self):
        cases = [
            ("array-size", "99", "Must be between 100 and 100000!"),
            ("ceiling", "0", "Must be greater than zero!"),
            ("wall", "40", "The walls are too close to the coil!"),
            ("top-voltage", "0.5", "Must be greater than or equal to 1!"),
        ]
        self.open_page()
        for name, value, message in cases:
            with self.subTest(name=name, value=value):
                self.open_file(TOROID)
                self.type_answer(name, value)
                self.wait(lambda d: self.text("refusal-" + name) != "", "no message beside " + name)
                self.assertEqual(self.text("refusal-" + name), message)
                self.assertIn("invalid", self.el("answer-" + name).get_attribute("class"))
                others = [s.text for s in self.driver.find_elements(By.CSS_SELECTOR, "#answers-form .refusal")
                          if s.text and s.get_attribute("id") != "refusal-" + name]
                self.assertEqual(others, [])

    def test_an_answer_that_is_no_number_is_refused_beside_it_and_clears_the_drawing(self):
        cases = [("abc", "Not a number."), ("", "Needs a number."),
                 ("1e39", "Beyond the range of numbers the calculation holds.")]
        self.open_page()
        for value, message in cases:
            with self.subTest(value=value):
                self.open_file(TOROID)
                self.assertTrue(self.driver.find_elements(By.ID, "drawing-winding"))
                self.type_answer("ceiling", value)
                self.wait(lambda d: self.text("refusal-ceiling") != "", "no message beside the ceiling")
                self.assertEqual(self.text("refusal-ceiling"), message)
                self.assertIn("invalid", self.el("answer-ceiling").get_attribute("class"))
                self.assertEqual(self.driver.find_elements(By.ID, "drawing-winding"), [])
                self.assertEqual(self.text("errors"), "")

    def test_an_empty_top_voltage_is_the_default(self):
        self.open_page()
        self.open_file(TOROID)
        self.type_answer("top-voltage", "")
        self.assertEqual(self.text("refusal-top-voltage"), "")
        self.assertEqual(self.answers()["top-voltage"], "1")
        self.assertEqual(self.el("answer-top-voltage").get_attribute("placeholder"), "1")
        self.assertTrue(self.driver.find_elements(By.ID, "drawing-winding"))

    def test_a_file_that_ends_early_leaves_nothing_of_the_design_before(self):
        self.open_page()
        self.open_file(TOROID)
        self.type_answer("ceiling", "60")  # below the walls: a warning
        self.assertTrue(self.text("warnings"))
        folder = tempfile.mkdtemp(prefix="studio-short-")
        self.addCleanup(shutil.rmtree, folder, True)
        with open(TOROID, encoding="utf-8") as f:
            lines = f.read().splitlines()
        answers = [i for i, line in enumerate(lines) if line.strip() and not line.startswith("*")]
        short = os.path.join(folder, "input.txt")
        with open(short, "w", encoding="utf-8") as f:
            f.write("\n".join(lines[:answers[9]]) + "\n")
        self.open_file(short)
        self.assertIn("ends before", self.text("read-notes"))
        self.assertEqual(self.text("warnings"), "")
        self.assertEqual(self.driver.find_elements(By.ID, "drawing-winding"), [])
        self.assertIn("waits", self.text("drawing-section"))

    def test_a_design_without_answers_leaves_nothing_of_the_design_before(self):
        os.makedirs(self.folder("unreadable"))
        with open(os.path.join(self.folder("unreadable"), "input.txt"), "w", encoding="utf-8") as f:
            f.write("99\n")  # a refused array size, and then the file ends
        self.open_page()
        self.open_file(TOROID)
        self.assertTrue(self.driver.find_elements(By.ID, "drawing-winding"))
        self.wait(lambda d: click_fresh(d, '#design-list li[data-name="unreadable"] button'))
        self.wait(lambda d: "holds no design" in self.text("read-notes"))
        self.assertEqual(self.driver.find_elements(By.ID, "drawing-winding"), [])
        self.assertEqual(self.text("warnings"), "")


        self.open_page()
        for name, path in (("saved-toroid", TOROID), ("saved-bare", BARE)):
            with self.subTest(example=path):
                for old in os.listdir(self.downloads):
                    os.remove(os.path.join(self.downloads, old))
                self.open_file(path)
                shown = self.answers()
                self.name_design(name)
                self.el("save").click()
                saved = os.path.join(self.folder(name), "input.txt")
                self.wait(lambda d: os.path.exists(saved) and "saved" in self.text("save-state"))
                # The saved file holds the example's answer lines, and reads back to the form's answers.
                self.assertEqual(answer_lines(saved), answer_lines(path))
                with open(saved, encoding="utf-8") as f:
                    back = self.api("POST", "/api/read-input", {"text": f.read()})["data"]
                self.assertEqual(back["refusals"], [])
                self.assertEqual({k: float(v) for k, v in back["answers"].items() if k in shown},
                                 {k: float(v) for k, v in shown.items()})
                # The download is the same text.
                downloaded = os.path.join(self.downloads, "input.txt")
                self.wait(lambda d: os.path.exists(downloaded), "no download")
                with open(downloaded, encoding="utf-8") as a, open(saved, encoding="utf-8") as b:
                    self.assertEqual(a.read(), b.read())

    def test_choices_written_otherwise_are_read_as_the_dialogue_reads_them(self):
        # ({answer number from 0: the lines in its place}, the units shown, whether a
        # refused line is noted): a refused line is answered again by the next one.
        cases = [({1: ["3.0"]}, "3", False), ({1: ["7", "3"]}, "3", True), ({2: ["2.00"]}, "3", False)]
        self.open_page()
        for replaced, shown, noted in cases:
            with self.subTest(replaced=replaced):
                with open(TOROID, encoding="utf-8") as f:
                    lines = f.read().splitlines()
                answers = [i for i, line in enumerate(lines) if line.strip() and not line.startswith("*")]
                for number in sorted(replaced, reverse=True):
                    lines[answers[number]:answers[number] + 1] = replaced[number]
                folder = tempfile.mkdtemp(prefix="studio-choice-")
                self.addCleanup(shutil.rmtree, folder, True)
                path = os.path.join(folder, "input.txt")
                with open(path, "w", encoding="utf-8") as f:
                    f.write("\n".join(lines) + "\n")
                self.open_file(path)
                self.assertEqual(self.el("answer-units").get_attribute("value"), shown)
                self.assertEqual(self.el("answer-coil-kind").get_attribute("value"), "2")
                self.assertEqual(self.el("answer-ceiling").get_attribute("value"), "96")
                refusals = [s.text for s in self.driver.find_elements(By.CSS_SELECTOR, "#answers-form .refusal") if s.text]
                self.assertEqual(refusals, [])
                notes = self.text("read-notes")
                self.assertEqual("Question 2" in notes, noted, notes)

    def test_a_bare_coil_hides_the_terminals(self):
        self.open_page()
        self.open_file(BARE)
        self.assertFalse(self.el("part-terminals").is_displayed())
        self.assertNotIn("terminal-height", self.answers())

        def swept():
            return [o.get_attribute("value") for o in Select(self.el("sweep-vary")).options]
        self.assertEqual([name for name in swept() if "terminal" in name or "toroid" in name], [])
        self.assertIn("secondary-length", swept())
        self.type_answer("coil-kind", "2")
        self.assertTrue(self.el("answer-terminal-height").is_displayed())
        self.assertIn("terminal-height", swept())
        # A terminated coil's sweep starts at the terminal's height, a bare one's at
        # the winding's length.
        self.assertEqual(self.el("sweep-vary").get_attribute("value"), "terminal-height")
        self.type_answer("coil-kind", "1")
        self.assertEqual(self.el("sweep-vary").get_attribute("value"), "secondary-length")
        self.assertIn("cm", self.el("question-ceiling").text)


class DrawingTest(PageTest):
    def test_drawing_follows_the_answers_and_shows_problems(self):
        self.open_page()
        self.open_file(TOROID)
        for part in ("floor", "ceiling", "wall", "primary", "winding", "terminal-1", "circle", "scale"):
            self.assertTrue(self.driver.find_elements(By.ID, "drawing-" + part), part)
        self.assertIn("cells =", self.text("drawing-scale"))
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "#drawing .drawing-problem"), [])
        self.shot("drawing.png", "drawing-section")

        # The winding's top follows its length: drawn to scale.
        def winding_top():
            return float(self.el("drawing-winding").get_attribute("y2"))
        low = winding_top()
        self.type_answer("secondary-length", "40")
        self.assertLess(winding_top(), low)  # higher up, nearer the ceiling's side of the picture

        # A terminal above the ceiling is refused by the check and shown in red.
        self.type_answer("terminal-height", "200")
        problems = self.wait(lambda d: d.find_elements(By.CSS_SELECTOR, "#drawing-problems li"))
        # Each problem is drawn on the part it is about: the terminal outside the grid,
        # the measuring circle that does not fit; the primary the circle's message
        # names as a remedy is not marked.
        parts = {p.get_attribute("data-part"): p.text for p in problems}
        self.assertIn("terminal 1", parts.get("drawing-terminal-1", "").lower(), parts)
        self.assertIn("measuring circle", parts.get("drawing-circle", ""), parts)
        self.assertIn("problem", self.el("drawing-terminal-1").get_attribute("class"))
        self.assertIn("problem", self.el("drawing-circle").get_attribute("class"))
        self.assertNotIn("problem", self.el("drawing-primary").get_attribute("class"))
        # The messages lie clear of the drawing's labels.
        overlaps = self.driver.execute_script("""
            const boxes = (nodes) => [...nodes].map((n) => n.getBoundingClientRect());
            const labels = boxes(document.querySelectorAll("#drawing text"));
            const meet = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
            return boxes(document.querySelectorAll("#drawing-problems li"))
              .filter((p) => labels.some((l) => meet(p, l))).length;""")
        self.assertEqual(overlaps, 0)
        self.shot("drawing-problem.png", "drawing-section")
        timings = self.driver.execute_script("return window.studio.timings;")
        self.assertTrue(timings)
        print("redraw after an answer changed (ms, check and draw):",
              ", ".join(f"{t['total']:.1f}" for t in timings), file=sys.stderr)


class FieldTest(PageTest):
    def test_field_maps_with_readout_and_peak_against_breakdown(self):
        self.open_page()
        self.open_file(TOROID)
        # A run at a top voltage other than 1: the dump holds volts of it, the view
        # and the page volts per volt of it.
        self.type_answer("top-voltage", "2")
        self.assertEqual(self.calculate("field"), "converged")
        self.el("load-field").click()
        self.wait(lambda d: self.el("field-map").get_attribute("data-painted"), "no map painted")
        self.assertTrue(self.el("potential-map").get_attribute("data-painted"))
        field = self.el("field-top-voltage")
        field.clear()
        field.send_keys("300 kV")
        self.wait(lambda d: "top voltage 300 kV" in self.text("field-peak"), self.text("field-peak"))

        # The run's own field dump, in volts per inch (the design is in inches), the
        # half from the axis out, the floor row first; its cells start one in from
        # the floor and the axis.
        dump = field_dump(os.path.join(self.folder("field"), "soutput.csv"))
        highest, row, column = max((v, y, x) for y, values in enumerate(dump) for x, v in enumerate(values))
        per_kv_at_300kv = 300e3 / 1000 / 2  # kV/in at 300 kV per V/in of the 2 V run
        view = self.api("GET", "/api/designs/field/field")["data"]
        self.assertEqual((view["unit"], view["top_voltage"], view["stride"], view["field_offset"]), ("in", 2, 1, 1))
        self.assertEqual((view["peak_field"]["y"], view["peak_field"]["x"]), (row + 1, column + 1))
        self.assertAlmostEqual(view["peak_field"]["value"], highest / 2, delta=highest * 1e-9)
        cell = view["cell"]

        # The peak the page shows is the dump's, at its cell.
        page_peak = re.search(r"Peak field (\S+) kV/in at height (\S+) in, radius (\S+) in", self.text("field-peak"))
        self.assertIsNotNone(page_peak, self.text("field-peak"))
        expected = highest * per_kv_at_300kv
        self.assertAlmostEqual(float(page_peak.group(1)), expected, delta=expected * 1e-5)  # six digits shown
        self.assertAlmostEqual(float(page_peak.group(2)), (row + 1) * cell, delta=cell / 2)
        self.assertAlmostEqual(float(page_peak.group(3)), (column + 1) * cell, delta=cell / 2)

        for voltage, verdict in (("1 kV", "Below the breakdown"), ("10 MV", "ABOVE the breakdown")):
            with self.subTest(voltage=voltage):
                field.clear()
                field.send_keys(voltage)
                self.wait(lambda d: verdict in self.text("field-peak"), self.text("field-peak"))
                self.assertIn("kV/in", self.text("field-peak"))
        field.clear()
        field.send_keys("300 kV")
        self.wait(lambda d: "top voltage 300 kV" in self.text("field-peak"), self.text("field-peak"))

        # The map's readout follows the pointer, and its E is the server's field and
        # the dump's at that cell (the axis column, which the dump leaves out, has none).
        pattern = r"height ([\d.]+) in, radius ([\d.]+) in: V = .*, E = (?:([\d.e+-]+) kV/in|none in the dump)"
        readings = []
        for canvas, dx, dy in (("potential-map", -100, 120), ("potential-map", 60, -120),
                               ("field-map", -40, 0), ("field-map", 20, -60)):
            ActionChains(self.driver).move_to_element_with_offset(self.el(canvas), dx, dy).perform()
            self.wait(lambda d: "V =" in self.text("field-readout") and self.text("field-readout") not in readings)
            readings.append(self.text("field-readout"))
        with_values = 0
        for reading in readings:
            with self.subTest(reading=reading):
                m = re.match(pattern, reading)
                self.assertIsNotNone(m, reading)
                y, x = round(float(m.group(1)) / cell), round(float(m.group(2)) / cell)
                if x == 0 or y == 0 or y > len(dump) or x > len(dump[0]):
                    self.assertIsNone(m.group(3), reading)
                    continue
                shown = float(m.group(3))
                served = view["field"][y - 1][x - 1] * 300
                from_dump = dump[y - 1][x - 1] * per_kv_at_300kv
                self.assertGreater(from_dump, 0, reading)
                # Four digits shown; the view's values per volt come with six decimals.
                self.assertAlmostEqual(shown, served, delta=abs(served) * 5e-4)
                self.assertAlmostEqual(shown, from_dump, delta=abs(from_dump) * 5e-4 + 0.5e-6 * 300)
                with_values += 1
        self.assertGreaterEqual(with_values, 3, readings)
        self.shot("field.png", "field-section")


class DesignLoopTest(PageTest):
    def test_primary_tap_as_the_companion_gives_it_marked_on_the_drawing(self):
        self.open_page()
        self.open_file(TOROID)
        self.assertEqual(self.calculate("primary"), "converged")
        self.el("primary-calc").click()
        self.wait(lambda d: self.text("primary-tap") not in ("", "–") or self.text("primary-error"))
        self.assertEqual(self.text("primary-error"), "")
        primary = os.environ.get("ORVALIX_PRIMARY")
        if primary:
            out = subprocess.run([primary, "--turns", "10", "--conductor", "0.25", "--tank-capacitance", "20nF"],
                                 cwd=self.folder("primary"), capture_output=True, text=True, timeout=PATIENCE)
            m = re.search(r"Tap \(turns from the inner end\):\s+(\S+)", out.stdout)
            self.assertIsNotNone(m, out.stdout + out.stderr)
            self.assertEqual(float(self.text("primary-tap")), float(m.group(1)))
            k = re.search(r"Coupling coefficient k:\s+(\S+)", out.stdout)
            self.assertEqual(float(self.text("primary-k")), float(k.group(1)))
        self.assertIn("tap " + self.text("primary-tap"), self.text("drawing-tap"))
        self.shot("primary.png", "drawing-section")

        # A tank capacitor that no tap tunes: "Tap: none".
        self.el("primary-tank").clear()
        self.el("primary-tank").send_keys("1nF")
        self.el("primary-calc").click()
        self.wait(lambda d: self.text("primary-tap") == "none", self.text("primary-error"))
        self.assertTrue(self.text("primary-tap-line").startswith("Tap: none"), self.text("primary-tap-line"))
        self.assertNotIn("turns", self.text("primary-tap-line"))
        self.el("primary-tank").clear()
        self.el("primary-tank").send_keys("20nF")

        # An answer changed since the run: the tap saves the form first, and the run is
        # then another design's, whose frequency is not used.
        self.type_answer("turns", "901")
        self.el("primary-calc").click()
        self.wait(lambda d: self.text("primary-error"))
        self.assertIn("belongs to another design", self.text("primary-error"))
        self.assertEqual(self.text("primary-tap"), "–")
        self.assertIn(901.0, answer_lines(os.path.join(self.folder("primary"), "input.txt")))

        # Another design opened: nothing of this one's tap, inductance or run message stays.
        self.el("inductance-calc").click()
        self.wait(lambda d: "mH" in self.text("inductance-result"))
        self.el("new-design").click()
        self.wait_checked()
        self.assertEqual(self.text("primary-tap"), "–")
        self.assertEqual(self.text("primary-error"), "")
        self.assertEqual(self.driver.find_elements(By.ID, "drawing-tap"), [])
        self.assertEqual(self.text("inductance-result"), "")
        self.assertFalse(self.el("inductance-use").is_enabled())
        self.assertEqual(self.text("run-state"), "")

    def test_inductance_used_fills_question_17(self):
        self.open_page()
        self.open_file(TOROID)
        self.el("inductance-calc").click()
        self.wait(lambda d: "mH" in self.text("inductance-result"))
        worked = self.api("POST", "/api/inductance", {"answers": self.answers()})["data"]
        self.assertIn(worked["difference_percent"], self.text("inductance-result"))
        self.el("inductance-use").click()
        self.wait(lambda d: self.el("answer-inductance").get_attribute("value") == worked["inductance_mh"])
        self.assertIn(worked["entered_mh"], self.text("inductance-result"))
        again = self.api("POST", "/api/inductance", {"answers": self.answers()})["data"]
        self.assertEqual(float(again["difference_percent"]), 0.0)

    def test_the_windings_resonance_beside_the_runs_frequency(self):
        self.open_page()
        self.open_file(TOROID)
        self.assertEqual(self.calculate("toroid"), "converged")
        self.el("resonance-calc").click()
        self.wait(lambda d: len(d.find_elements(By.CSS_SELECTOR, "#resonance-modes li")) == 3,
                  "no modes shown")
        worked = self.api("POST", "/api/resonance", {"answers": self.answers()})["data"]
        shown = [li.text for li in self.driver.find_elements(By.CSS_SELECTOR, "#resonance-modes li")]
        self.assertEqual([text.split(" kHz")[0] for text in shown],
                         [f"{m['name']} = {m['frequency_khz']}" for m in worked["modes"]])
        difference = 100 * (worked["modes"][0]["frequency_hz"] / 204047.36 - 1)
        sign = "+" if difference >= 0 else "\u2212"
        self.assertIn(f"{sign}{abs(difference):.2f} % against orvalix's F = 204.05 kHz", shown[0])
        ratio = worked["modes"][1]["frequency_hz"] / worked["modes"][0]["frequency_hz"]
        self.assertIn(f"({ratio:.3f} \u00d7 f1)", shown[1])
        charts = self.driver.find_elements(By.CSS_SELECTOR, "#resonance-charts canvas")
        self.assertEqual([c.get_attribute("data-mode") for c in charts], ["f1", "f3", "f5"])
        for chart in charts:
            self.assertEqual(int(chart.get_attribute("data-points")), len(worked["positions"]))
        self.assertIn(f"{worked['sections']} sections", self.text("resonance-state"))
        self.shot("resonance.png", "resonance-section")

    def test_target_search_over_a_sweep(self):
        self.open_page()
        self.open_file(TOROID)
        self.assertEqual(self.calculate("swept"), "converged")
        Select(self.el("sweep-vary")).select_by_value("terminal-height")
        # With a step every value is calculated; without one the target is searched.
        for kind, step in (("stepped", "4"), ("searched", "")):
            with self.subTest(kind=kind):
                for field, value in (("sweep-from", "34"), ("sweep-to", "42"), ("sweep-step", step),
                                     ("sweep-target", "200kHz")):
                    self.el(field).clear()
                    self.el(field).send_keys(value)
                self.el("sweep-start").click()
                self.wait(lambda d: not self.text("sweep-state").startswith("Calculating"))
                self.assertEqual(self.text("sweep-state"), "Done.")
                rows = [[td.text for td in tr.find_elements(By.TAG_NAME, "td")]
                        for tr in self.driver.find_elements(By.CSS_SELECTOR, "#sweep-table tbody tr")]
                frequency = {float(r[0]): float(r[2]) for r in rows}
                if kind == "stepped":
                    self.assertEqual(sorted(frequency), [34.0, 38.0, 42.0])
                    # The variant at the example's own terminal height is the example's answer.
                    self.assertEqual(frequency[38.0], 204047.36)
                self.assertEqual(self.el("sweep-chart").get_attribute("data-points"), str(len(rows)))
                target = self.text("sweep-target-result")
                m = re.search(r"between (\S+) and (\S+): about (\S+)", target)
                self.assertIsNotNone(m, target)
                low, high, inside = (float(x) for x in m.groups())
                # Two calculated variants on either side of the target, the estimate between them.
                self.assertLessEqual((frequency[low] - 200000) * (frequency[high] - 200000), 0)
                self.assertLessEqual(min(low, high), inside)
                self.assertLessEqual(inside, max(low, high))
                self.shot("sweep.png" if kind == "stepped" else "sweep-search.png", "sweep-section")
        # An answer changed and not saved: the sweep saves the form first and makes
        # its variants from it, not from the input.txt behind it.
        self.type_answer("top-voltage", "2")
        for field, value in (("sweep-from", "38"), ("sweep-to", "38"), ("sweep-step", "4")):
            self.el(field).clear()
            self.el(field).send_keys(value)
        self.el("sweep-start").click()
        self.wait(lambda d: self.text("sweep-state") == "Done." and
                  len(d.find_elements(By.CSS_SELECTOR, "#sweep-table tbody tr")) == 1, self.text("sweep-state"))
        self.assertEqual(answer_lines(os.path.join(self.folder("swept"), "input.txt"))[-2], 2.0)
        variant = os.path.join(self.folder("swept"), "sweep", "terminal-height=38", "input.txt")
        self.assertEqual(answer_lines(variant)[-2], 2.0)
        # Another design opened: the sweep, its chart and its target go; the swept
        # design opened again shows its own sweep.
        self.el("new-design").click()
        self.wait_checked()
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "#sweep-table tbody tr"), [])
        self.assertEqual(self.el("sweep-chart").get_attribute("data-points"), "0")
        self.assertEqual(self.text("sweep-target-result"), "")
        self.assertEqual(self.text("sweep-state"), "")
        self.wait(lambda d: click_fresh(d, '#design-list li[data-name="swept"] button'))
        self.wait(lambda d: d.find_elements(By.CSS_SELECTOR, "#sweep-table tbody tr"))


class PageLogicTest(PageTest):
    """The page's own drawing arithmetic, run in the browser, and the page of a
    folder that holds no design yet (no test of this class saves one)."""

    def test_an_empty_folder_says_how_to_start(self):
        self.assertEqual(os.listdir(self.studio.folder), [])
        self.open_page()
        self.wait(lambda d: self.el("no-designs").is_displayed())
        self.assertIn("New design", self.text("no-designs"))
        self.assertIn("Open an input.txt", self.text("no-designs"))

    def test_the_address_without_the_token_says_where_it_is(self):
        self.open_page()
        # The cookie is the server's own: its name carries the port.
        names = [c["name"] for c in self.driver.get_cookies()]
        self.assertIn(f"studio_token_{self.studio.port}", names)
        # Without it (another server's cookie, a new browser), the bare address
        # answers a page that says where the address with the token is printed.
        self.driver.delete_all_cookies()
        self.driver.get(f"http://127.0.0.1:{self.studio.port}/")
        body = self.driver.find_element(By.TAG_NAME, "body").text
        self.assertIn("printed in its console", body)
        self.assertIn(f"http://127.0.0.1:{self.studio.port}/?token=", body)
        self.assertFalse(body.lstrip().startswith("{"), body)

    def test_contours_lie_where_the_values_cross(self):
        self.open_page()
        cases = [
            # grid, level, where every segment's points must lie (x or y), which
            ([[0, 1, 2], [0, 1, 2]], 0.5, 0.5, "x"),
            ([[0, 1, 2], [0, 1, 2]], 1.5, 1.5, "x"),
            ([[0, 0], [4, 4], [8, 8]], 6, 1.5, "y"),
        ]
        for grid, level, where, axis in cases:
            with self.subTest(grid=grid, level=level):
                segments = self.driver.execute_script("return FieldMap.contour(arguments[0], arguments[1]);", grid, level)
                self.assertTrue(segments)
                for segment in segments:
                    for x, y in segment:
                        self.assertAlmostEqual(x if axis == "x" else y, where)
        self.assertEqual(self.driver.execute_script("return FieldMap.contour([[0, 0], [0, 0]], 0.5);"), [])

    def test_field_units_and_breakdown_inputs(self):
        self.open_page()
        units = [("mm", "kV/cm", 0.01), ("cm", "kV/cm", 0.001), ("m", "kV/cm", 1e-5),
                 ("in", "kV/in", 0.001), ("ft", "kV/in", 0.001 / 12)]
        for unit, name, factor in units:
            with self.subTest(unit=unit):
                got = self.driver.execute_script("return FieldMap.fieldUnit(arguments[0]);", unit)
                self.assertEqual(got["name"], name)
                self.assertAlmostEqual(got["perVoltPerUnit"], factor, delta=factor * 1e-12)
        voltages = [("300 kV", 3e5), ("1.2MV", 1.2e6), ("50000", 5e4), ("50000 V", 5e4), ("abc", None), ("", None)]
        for text, volts in voltages:
            with self.subTest(voltage=text):
                got = self.driver.execute_script("const v = FieldMap.parseVoltage(arguments[0]); return Number.isNaN(v) ? null : v;", text)
                self.assertEqual(got, volts)


if __name__ == "__main__":
    unittest.main(verbosity=2)
