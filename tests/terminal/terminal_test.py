#!/usr/bin/env python3
"""The program in a real terminal: a tmux pane running a shell, driven with
send-keys and read with capture-pane.

Shows what only a terminal can: answers typed at the prompts (the " Units " prompt
takes its answer on the same line), restarts of the dialogue at the keyboard, the
final prompt reading the keyboard (also when the answers come from input.txt),
end of input typed as CONTROL-D, and CONTROL-C ending the run at once.

The program is named by the environment variable ORVALIX_PROGRAM.  With
ORVALIX_EMULATOR (wine, for the Windows build) it runs under that program, and the
keyboard is a Windows console's: end of input is CONTROL-Z and return (the
terminal's suspend key is switched off for it), echoed as "^Z".
"""

import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest
import uuid

PROGRAM = os.environ.get("ORVALIX_PROGRAM", "")
EMULATOR = os.environ.get("ORVALIX_EMULATOR", "")
COMMAND_NAME = os.path.basename(PROGRAM)  # what tmux shows while it runs
END_OF_INPUT_ECHO = ["^Z"] if EMULATOR else []
SOURCE_DIR = os.environ.get("ORVALIX_SOURCE_DIR") or os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
)
GOLDEN = os.path.join(SOURCE_DIR, "tests", "golden", "01_bare_cm")

WIDTH, HEIGHT = 160, 50
SHELL_PROMPT = "ready$ "
BANNER = " ORVALIX  V6.20C  Sept. 22, 2005"
ARRAY_SIZE_PROMPT = " Input an ARRAY SIZE 100 (min) to 1000 (or more...)."
CONFIRMATION = " Is this correct (y=1/n=0) ?"
FINAL_PROMPT = " type any key and press return ?"
INPUT_ENDED = " The input ended before the design was complete."
# How long a wait lasts before it is called a hang.  It measures nothing: a slow
# machine (two CPUs, a sanitizer build, other tests beside it) only waits longer.
PATIENCE = 600.0
PASS_LINE = re.compile(r"^ *\d+000   C=\S+ +Err%=\S+ +F=\S+$")


def count_pass_lines(lines):
    """Pass lines shown, also one that follows the echoed ^C on its line."""
    return sum(1 for line in lines if PASS_LINE.match(line.replace("^C", "", 1)))


# The bare coil of tests/golden/01_bare_cm at array size 100: each question (the
# last line it prints) and the answer typed to it.  It converges in 11 passes.
BARE_COIL = [
    (" The higher the number, the longer it takes to calculate.", "100"),
    (" Units", "2"),
    (" 2 = TERMINATED", "1"),
    (" How HIGH is the CEILING?", "250"),
    (" How FAR are the WALLs from the coil?", "200"),
    (" What is the HEIGHT from the floor to the INNER TURN of the PRIMARY coil?", "15"),
    (" What is the INNER DIAMETER of your PRIMARY coil?", "20"),
    (" What is the OUTER DIAMETER of your PRIMARY coil?", "50"),
    (" What is the HEIGHT from the floor to the OUTER TURN of the PRIMARY?", "15"),
    (" What is the HEIGHT from the floor to the STRIKE RAIL (0 if none)?", "0"),
    (" What is the DIAMETER of the the STRIKE RAIL loop (0 if none)?", "0"),
    (" What is the HEIGHT from the floor to the FIRST WINDING of the SECONDARY coil?", "20"),
    (" What is the DIAMETER of your SECONDARY coil?", "15"),
    (" What is the LENGTH of your SECONDARY coil?", "60"),
    (" How many TURNS are on the SECONDARY coil?", "1000"),
    (" What is the WIRE AWG SIZE of your SECONDARY coil?", "26"),
    (" What is the INDUCTANCE in MILLI-HENRIES of the SECONDARY?", "30"),
    (" What is the TOP VOLTAGE (enter 1 for default)?", "1"),
]


def answers_file(design, array_size=None):
    answers = [answer for _, answer in design]
    if array_size is not None:
        answers[0] = str(array_size)
    return "\n".join(answers + ["1"]) + "\n"


class Terminal:
    """A tmux server of its own (private socket) with one fixed-size window
    running a plain shell."""

    def __init__(self, home):
        self.socket = f"orvalix-test-{os.getpid()}-{uuid.uuid4().hex[:12]}"
        self.socket_path = None
        config = os.path.join(home, "tmux.conf")
        with open(config, "w") as f:
            f.write("set -g history-limit 50000\n")
        # The emulator's own settings (WINEPREFIX and the like) pass into the shell.
        emulator_env = [f"{k}={v}" for k, v in os.environ.items() if EMULATOR and k.startswith("WINE")]
        self.tmux(
            "-f", config, "new-session", "-d", "-s", "test", "-x", str(WIDTH), "-y", str(HEIGHT),
            "env", "-i", "PATH=/usr/bin:/bin", f"HOME={home}", f"PS1={SHELL_PROMPT}",
            *emulator_env, "sh",
        )
        try:
            self.socket_path = self.tmux("display-message", "-p", "#{socket_path}").strip()
            self.wait_for(
                lambda lines: lines and lines[-1] == SHELL_PROMPT.rstrip(), "shell prompt"
            )
        except BaseException:
            self.close()
            raise

    def tmux(self, *args):
        return subprocess.run(
            ["tmux", "-L", self.socket, *args], check=True, capture_output=True, text=True,
            timeout=PATIENCE,
        ).stdout

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True, timeout=PATIENCE)
        if self.socket_path and os.path.exists(self.socket_path):
            os.remove(self.socket_path)

    def type(self, text):
        """Types `text` literally, then presses return."""
        if text:
            self.tmux("send-keys", "-t", "test", "-l", text)
        self.tmux("send-keys", "-t", "test", "Enter")

    def press(self, key):
        self.tmux("send-keys", "-t", "test", key)

    def end_input(self):
        """Types the end of input: CONTROL-D, or CONTROL-Z and return at a Windows
        console."""
        if EMULATOR:
            self.press("C-z")
            self.press("Enter")
        else:
            self.press("C-d")

    def lines(self):
        """Every line of the pane since it started, trailing blanks and empty
        lines after the last text removed."""
        text = self.tmux("capture-pane", "-p", "-J", "-S", "-", "-E", "-", "-t", "test")
        lines = [line.rstrip() for line in text.split("\n")]
        while lines and not lines[-1]:
            lines.pop()
        return lines

    def foreground_command(self):
        return self.tmux("display-message", "-p", "-t", "test", "#{pane_current_command}").strip()

    def wait_for(self, condition, what, timeout=PATIENCE):
        """Polls the pane until condition(lines) holds; fails with the screen."""
        deadline = time.monotonic() + timeout
        while True:
            lines = self.lines()
            if condition(lines):
                return lines
            if time.monotonic() > deadline:
                raise AssertionError(
                    f"timed out after {timeout} s waiting for {what}; the pane shows:\n"
                    + "\n".join(lines[-40:])
                )
            time.sleep(0.02)

    def wait_for_last_line(self, text, after=0, timeout=PATIENCE):
        """Waits until `text` is the last line shown and lies beyond line `after`:
        the program has printed it and waits for input."""
        return self.wait_for(
            lambda lines: len(lines) > after and lines[-1] == text,
            f"{text!r} as the last line, beyond line {after}",
            timeout,
        )

    def cursor_line(self):
        """The cursor's line counted from the start of the history."""
        row, history = self.tmux(
            "display-message", "-p", "-t", "test", "#{cursor_y} #{history_size}"
        ).split()
        return int(row) + int(history)


def exit_lines(lines):
    return [line for line in lines if line.startswith("exit=")]


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
@unittest.skipUnless(os.access(PROGRAM, os.X_OK), "ORVALIX_PROGRAM does not name the program")
class InATerminal(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="orvalix-terminal-")
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        self.work = os.path.join(self.home, "work")
        os.mkdir(self.work)
        self.term = Terminal(self.home)
        self.addCleanup(self.term.close)
        self.replied_at = 0  # lines shown when the last answer was typed

    def start_program(self):
        if EMULATOR:
            command = f"stty susp undef && cd '{self.work}' && '{EMULATOR}' '{PROGRAM}'"
        else:
            command = f"cd '{self.work}' && '{PROGRAM}'"
        self.reply(SHELL_PROMPT.rstrip(), command)

    def wait_for_exit(self, timeout=PATIENCE):
        """Waits for the shell prompt to return, then asks the shell for the exit
        status.  Returns it ("exit=N") and the lines shown before it."""
        lines = self.wait_for_prompt(SHELL_PROMPT.rstrip(), timeout)
        self.reply(SHELL_PROMPT.rstrip(), 'echo "exit=$?"')
        self.wait_for_prompt(SHELL_PROMPT.rstrip())
        return exit_lines(self.term.lines())[-1], lines

    def reply(self, prompt, answer):
        """Waits for `prompt` to be printed after the previous reply, then types
        `answer`."""
        lines = self.term.wait_for_last_line(prompt, after=self.replied_at)
        self.replied_at = len(lines)
        self.term.type(answer)

    def answer(self, design):
        for prompt, answer in design:
            self.reply(prompt, answer)

    def wait_for_prompt(self, prompt, timeout=PATIENCE):
        return self.term.wait_for_last_line(prompt, after=self.replied_at, timeout=timeout)

    def test_restarts_at_the_keyboard_go_back_to_the_first_question_without_the_banner(self):
        self.start_program()
        # A refused confirmation.
        self.answer(BARE_COIL)
        self.reply(CONFIRMATION, "0")
        lines = self.wait_for_prompt(BARE_COIL[0][0])
        self.assertEqual(lines[-4:-1], [CONFIRMATION, "0", ARRAY_SIZE_PROMPT])
        # The next answer is read as the array size: out of its range it restarts
        # the dialogue again.
        self.reply(BARE_COIL[0][0], "50")
        lines = self.wait_for_prompt(BARE_COIL[0][0])
        self.assertEqual(
            lines[-4:-1], ["50", " Must be between 100 and 100000!", ARRAY_SIZE_PROMPT]
        )
        # A design that cannot be laid onto the grid (the winding's base far above
        # the ceiling) is refused after its summary, and the dialogue starts again.
        unfit = list(BARE_COIL)
        unfit[11] = (unfit[11][0], "900")
        self.answer(unfit)
        lines = self.wait_for_prompt(BARE_COIL[0][0])
        self.assertTrue(lines[-3].startswith(" ERROR! - "), lines[-3])
        self.assertEqual(lines[-2], ARRAY_SIZE_PROMPT)
        self.assertEqual(lines.count(CONFIRMATION), 1, "an unfit design is not to be confirmed")
        self.assertEqual(lines.count(BANNER), 1, "the banner is printed once per run")
        self.assertEqual(lines.count(ARRAY_SIZE_PROMPT), 4)
        # End of input typed at the next question ends the run.
        self.term.end_input()
        status, lines = self.wait_for_exit()
        self.assertEqual(status, "exit=1")
        ending = [BARE_COIL[0][0], *END_OF_INPUT_ECHO, INPUT_ENDED]
        self.assertEqual(lines[-1 - len(ending):-1], ending)
        self.assertFalse(os.path.exists(os.path.join(self.work, "output.txt")))

    def test_a_typed_design_runs_and_the_final_prompt_waits_for_a_word(self):
        self.start_program()
        self.answer(BARE_COIL)
        lines = self.wait_for_prompt(CONFIRMATION)
        # The " Units " prompt has no line end: the answer follows on its line.
        self.assertIn(" Units 2", lines)
        self.assertNotIn(" Units", lines)
        self.reply(CONFIRMATION, "1")
        lines = self.wait_for_prompt(FINAL_PROMPT)
        passes = [line for line in lines if PASS_LINE.match(line)]
        self.assertGreaterEqual(len(passes), 2)
        self.assertEqual(lines[-2], passes[-1], "the last pass line comes before the prompt")
        with open(os.path.join(self.work, "output.txt")) as f:
            self.assertEqual(f.read().splitlines()[27:], passes)

        # An empty line does not end the wait; a word does.
        line = self.term.cursor_line()
        self.term.type("")
        self.term.wait_for(lambda _: self.term.cursor_line() == line + 1, "the empty line echoed")
        # Nothing can show that the program goes on waiting but a while without it
        # ending.
        time.sleep(0.3)
        self.assertEqual(self.term.foreground_command(), COMMAND_NAME)
        self.assertEqual(exit_lines(self.term.lines()), [])
        self.term.type("done")
        status, _ = self.wait_for_exit()
        self.assertEqual(status, "exit=0")

    def test_with_input_txt_the_console_shows_the_golden_run_and_the_keyboard_ends_it(self):
        with open(os.path.join(GOLDEN, "input.txt")) as source:
            answers = source.read()
        with open(os.path.join(self.work, "input.txt"), "w") as f:
            f.write(answers)
        self.start_program()
        lines = self.wait_for_prompt(FINAL_PROMPT)
        with open(os.path.join(GOLDEN, "stdout.txt")) as f:
            expected = [line.rstrip() for line in f.read().splitlines()]
        start = lines.index(BANNER)
        self.assertEqual(lines[start:], expected)
        time.sleep(0.3)
        self.assertEqual(self.term.foreground_command(), COMMAND_NAME, "the prompt must wait")
        self.term.type("x")
        status, _ = self.wait_for_exit()
        self.assertEqual(status, "exit=0")

    def test_an_input_txt_that_cannot_be_opened_leaves_the_dialogue_to_the_keyboard(self):
        os.mkdir(os.path.join(self.work, "input.txt"))
        self.start_program()
        self.answer(BARE_COIL[:2])
        lines = self.wait_for_prompt(BARE_COIL[2][0])
        self.assertIn(" Units 2", lines)
        self.term.end_input()
        status, lines = self.wait_for_exit()
        self.assertEqual(status, "exit=1")
        ending = [BARE_COIL[2][0], *END_OF_INPUT_ECHO, INPUT_ENDED]
        self.assertEqual(lines[-1 - len(ending):-1], ending)

    def test_control_c_during_the_calculation_ends_the_run_at_once(self):
        # Array size 2000: the first pass takes over a second even on many cores, far
        # longer than it takes to see the calculation start and send the key.
        with open(os.path.join(self.work, "input.txt"), "w") as f:
            f.write(answers_file(BARE_COIL, array_size=2000))
        self.start_program()
        self.term.wait_for(
            lambda lines: " Type CONTROL-C to stop." in lines, "the calculation to start"
        )
        self.term.press("C-c")
        if EMULATOR:
            # The Windows program exits (with STATUS_CONTROL_C_EXIT) rather than
            # dying of a signal, so the shell prints its prompt right after the
            # echoed ^C: a new line gets a prompt of its own.
            self.term.wait_for(
                lambda lines: lines and lines[-1].endswith(SHELL_PROMPT.rstrip()),
                "the shell prompt after ^C",
            )
            self.term.type("")
        status, lines = self.wait_for_exit()
        # Wine hands the low byte of the Windows exit status to its Unix parent:
        # 0x3A of STATUS_CONTROL_C_EXIT (0xC000013A).
        self.assertEqual(status, "exit=58" if EMULATOR else "exit=130")
        self.assertEqual(count_pass_lines(lines), 0, "a pass line was printed after CONTROL-C")
        self.assertNotIn(FINAL_PROMPT, lines)
        self.assertEqual(self.term.foreground_command(), "sh")
        with open(os.path.join(self.work, "output.txt")) as f:
            self.assertEqual(len(f.read().splitlines()), 27, "the run log holds only its header")
        # The cleanup removed the temporary files and the lock before the end.
        left = set(os.listdir(self.work)) - {"input.txt", "output.txt", "diag.csv"}
        self.assertEqual(left, set(), "files left behind by CONTROL-C")

    def test_control_c_while_a_dump_is_written_leaves_no_temporary_file(self):
        # Array size 1000: a dump takes long enough to be caught half-written, and
        # the handler removes it while the writing thread still holds it open.
        with open(os.path.join(self.work, "input.txt"), "w") as f:
            f.write(answers_file(BARE_COIL, array_size=1000))
        for attempt in range(3):
            for name in os.listdir(self.work):
                if name != "input.txt":
                    os.remove(os.path.join(self.work, name))
            self.start_program()
            deadline = time.monotonic() + PATIENCE
            while time.monotonic() < deadline and not any(
                name.endswith(".part") for name in os.listdir(self.work)
            ):
                time.sleep(0.001)
            self.term.press("C-c")
            if EMULATOR:
                self.term.wait_for(
                    lambda lines: lines and lines[-1].endswith(SHELL_PROMPT.rstrip()),
                    "the shell prompt after ^C",
                )
                self.term.type("")
            status, _ = self.wait_for_exit()
            self.assertEqual(status, "exit=58" if EMULATOR else "exit=130", f"attempt {attempt}")
            left = [n for n in os.listdir(self.work) if n.endswith((".part", ".old", ".lock"))]
            self.assertEqual(left, [], f"attempt {attempt}: files left behind by CONTROL-C")


if __name__ == "__main__":
    unittest.main()
