#!/usr/bin/env python3
"""Source package tests: the files of debian/ that repeat what is written elsewhere agree with
it. The version of debian/changelog's newest entry is CMakeLists.txt's, and debian/copyright
holds the copyright line and the terms of LICENSE."""

import os
import re
import subprocess
import unittest

import harness
from harness import given


def source_file(*names):
    return os.path.join(given.source_dir, *names)


class debian_files(unittest.TestCase):
    def test_the_changelog_names_the_version_of_the_build(self):
        parsed = subprocess.run(["dpkg-parsechangelog", "-l", source_file("debian", "changelog"),
                                 "-S", "Version"], capture_output=True, text=True, timeout=60)
        self.assertEqual(parsed.returncode, 0, parsed.stderr)
        self.assertEqual(parsed.stdout, f"{harness.VERSION}\n")

    def test_the_copyright_file_holds_the_licence(self):
        with open(source_file("LICENSE")) as licence:
            holders, terms = re.search(r"\nCopyright \(c\) ([^\n]+)\n\n(.*)", licence.read(),
                                       re.DOTALL).groups()
        with open(source_file("debian", "copyright")) as copyright_file:
            files = copyright_file.read().partition("\n\nFiles: *\n")[2]
        fields = f"Copyright: {holders}\nLicense: Expat\n"
        self.assertEqual(files[:len(fields)], fields)
        # Each line of the terms indented by a space, each empty line written as " .".
        self.assertEqual(re.sub(r"(?m)^ \.?", "", files[len(fields):]), terms)


if __name__ == "__main__":
    harness.main("--source-dir")
