#!/usr/bin/env python3
"""README tests: the sysop's document tried as a new sysop would try it. Its first screen holds
the two set-up commands, the second being the one that CI runs; each sample of the console is what
a real run prints on the sample log directory of tools/make-sample-logs; each tevrask command of
its shell blocks runs as written, the board's log directory being a copy of that sample, and ends
as the document says. (Its tables of lines are made from man/tables.txt, whose every line the
man_pages test finds in the programs.)"""

import os
import re
import shlex
import shutil
import unittest

import harness
from harness import given

BOARD_LOGS = "/sbbs/data/logs"


def source(*path):
    return os.path.join(os.path.abspath(given.source_dir), *path)


def readme():
    with open(source("README.md"), encoding="utf-8") as f:
        return f.read()


def blocks(text):
    """(language, lines) of each fenced block of `text`, in order."""
    return [(language, body.split("\n")[:-1])
            for language, body in re.findall(r"(?ms)^```(\w*)\n(.*?)^```$", text)]


def commands(text):
    """Each command line of `text`'s shell blocks that runs tevrask, without its comment."""
    found = []
    for language, lines in blocks(text):
        if language == "sh":
            found += [line.split(" #")[0].strip() for line in lines
                      if line.startswith("tevrask ")]
    return found


class readme_case(harness.tevrask_case):
    def sample_run(self, *args):
        """The sample log directory made in the case's `logs`, and tevrask run there with
        `args`: the run_result."""
        shutil.rmtree(self.logs)
        harness.sample_logs(os.fsdecode(self.logs))
        return self.run_tevrask(*args)


class first_screen(unittest.TestCase):
    def test_the_set_up_commands_come_first_then_the_picture(self):
        text = readme()
        first = blocks(text)[0]
        self.assertEqual(first[0], "sh")
        self.assertEqual([line.split(" #")[0].strip() for line in first[1]],
                         ["tools/demo", "tools/test"])
        # Two or three lines of what the program is, the block, then the picture.
        lines = text.split("\n")
        start = lines.index("```sh")
        self.assertLessEqual(len([line for line in lines[:start] if line]), 4)
        after = [line for line in lines[start + len(first[1]) + 2:] if line]
        self.assertTrue(after[0].startswith("!["), after[0])


class samples(readme_case):
    # Each sample of the console begins with the lines of one of these runs, on the sample log
    # directory; a line "..." stands for lines of the run left out.
    RUNS = {"Would ": ("-dlzn", "logs", "14"), "Added/Updated ": ("-dlz", "logs", "14")}

    def test_each_console_sample_is_a_real_run(self):
        shown = [lines for language, lines in blocks(readme()) if not language
                 and any(lines[0].startswith(start) for start in self.RUNS)]
        self.assertEqual(len(shown), len(self.RUNS))
        for lines in shown:
            args = next(run for start, run in self.RUNS.items() if lines[0].startswith(start))
            with self.subTest(args=args):
                result = self.sample_run(*args)
                self.assertEqual(result.status, 0, result.console)
                said = result.console.decode("utf-8").split("\n")[:-1]
                # After the banner's two lines and the blank line below them.
                said = said[3:]
                self.assertEqual(lines.count("..."), 1)
                head = lines[:lines.index("...")]
                tail = lines[lines.index("...") + 1:]
                self.assertEqual(said[:len(head)], head)
                self.assertEqual(said[len(said) - len(tail):], tail)
                self.assertGreater(len(said), len(head) + len(tail))


class commands_as_written(readme_case):
    def test_each_tevrask_command_runs_on_the_board(self):
        found = commands(readme())
        self.assertGreaterEqual(len(found), 5)
        for command in found:
            with self.subTest(command=command):
                args = [os.fsdecode(self.logs) if arg == BOARD_LOGS else arg
                        for arg in shlex.split(command)[1:]]
                self.assertIn(os.fsdecode(self.logs), args)
                before = None
                if "n" in args[0]:
                    shutil.rmtree(self.logs)
                    harness.sample_logs(os.fsdecode(self.logs))
                    before = self.snapshot()
                    result = self.run_tevrask(*args)
                else:
                    result = self.sample_run(*args)
                self.assertEqual(result.status, 0, result.console)
                self.assertEqual(harness.errors_said(result.console), [], result.console)
                if before is not None:
                    # A dry run changes nothing, and writes no activity log.
                    self.assertEqual(self.snapshot(), before)
                    self.assertFalse(self.has_activity_log())
                if os.path.exists(os.path.join(self.cwd, b"TEVRASK.LOG")):
                    os.unlink(os.path.join(self.cwd, b"TEVRASK.LOG"))


if __name__ == "__main__":
    harness.main("--tevrask", "--source-dir")
