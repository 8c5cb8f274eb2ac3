#!/usr/bin/env python3
"""Manual page tests: each page renders with man-db's man, as a user's `man` would, without a
warning from the formatter, in the C locale and in a UTF-8 one, and is the page of this release."""

import os
import re
import subprocess
import unittest

import harness
from harness import given

SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "EXAMPLES", "COMPATIBILITY",
            "SEE ALSO"]


def render(page, locale):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": locale, "MANWIDTH": "80"}
    return subprocess.run(["man", "--warnings", "-l", os.path.join(given.man_dir, page)],
                          env=env, capture_output=True, text=True, timeout=60)


class pages(unittest.TestCase):
    def test_each_page_renders_without_warnings(self):
        for page in ("tevrask.1", "pkzip.1"):
            for locale in ("C", "C.UTF-8"):
                with self.subTest(page=page, locale=locale):
                    rendered = render(page, locale)
                    self.assertEqual(rendered.returncode, 0, rendered.stderr)
                    self.assertEqual(rendered.stderr, "")
                    lines = rendered.stdout.splitlines()
                    name = page.split(".")[0]
                    self.assertTrue(lines[0].startswith(name.upper() + "(1)"), lines[0])
                    self.assertIn(f"Tevrask {harness.VERSION}", lines[-1])
                    headings = [line for line in lines if line and not line[0].isspace()]
                    self.assertEqual(headings[1:-1],
                                     SECTIONS[:3] + ["ENVIRONMENT", "FILES"] + SECTIONS[3:])

    def test_quoted_messages_show_whole(self):
        # A word of a quoted message that is also a macro's name (No, Ns, Pa...) is read as that
        # macro unless escaped, and drops out of the page.
        rendered = render("tevrask.1", "C.UTF-8")
        # The page as one line: its line breaks undone, and its words hyphenated there joined.
        text = " ".join(re.sub("\u2010\\s+", "", rendered.stdout).split())
        said = [harness.DIRECTORY_NOT_OPENED % (b"logs", b"No such file or directory"),
                harness.DIRECTORY_NOT_LOCKED % (b"logs", b"No locks available"),
                harness.LOG_NOT_WRITTEN % b"No space left on device",
                harness.PKZIP_NOT_RUN % b"No such file or directory"]
        for message in (harness.plain(line).decode().strip() for line in said):
            with self.subTest(message=message):
                self.assertIn("\u201c%s" % message, text)


if __name__ == "__main__":
    harness.main("--man-dir")
