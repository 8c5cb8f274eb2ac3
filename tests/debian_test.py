#!/usr/bin/env python3
"""Source package tests: the files of debian/ that repeat what is written elsewhere agree with
it. The version of debian/changelog's newest entry is CMakeLists.txt's, and debian/NEWS's too;
debian/copyright holds the copyright line and the terms of LICENSE. The package's postinst, run as
root in a mount namespace whose /etc/systemd/system is a directory of the test's own, names each
unit file there that comes before the package's, and changes nothing."""

import os
import re
import shutil
import subprocess
import tempfile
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

    def test_the_news_are_of_the_version_of_the_build(self):
        parsed = subprocess.run(["dpkg-parsechangelog", "-l", source_file("debian", "NEWS"),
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


UNITS = "/etc/systemd/system"
OLD_UNIT = b"[Service]\nUser=sbbs\nExecStart=tevrask -dlz /sbbs/data/logs 14\n"


def copy_named(path):
    return (b"tevrask: %s is a copy of an older unit: systemd runs it in the place\n"
            b"  of the package's, also once the package is removed. It is left as it is.\n"
            % path.encode())


def removal(*paths):
    return (b"tevrask: to use the package's nightly job instead, remove it (see\n"
            b"  /usr/share/doc/tevrask/NEWS.Debian.gz):\n"
            b"  systemctl disable --now tevrask.timer\n"
            b"  rm %s\n"
            b"  systemctl daemon-reload\n" % b" ".join(path.encode() for path in paths))


SERVICE = f"{UNITS}/tevrask.service"
TIMER = f"{UNITS}/tevrask.timer"


@unittest.skipUnless(os.geteuid() == 0 and os.path.isdir(UNITS),
                     f"only root can run the postinst in a mount namespace, over {UNITS}")
class postinst(unittest.TestCase):
    def run_postinst(self, units, *args):
        return subprocess.run(
            ["unshare", "--mount", "--propagation", "private", "sh", "-c",
             f'mount --bind "$1" {UNITS} && shift && exec "$@"', "sh", units, "sh",
             source_file("debian", "tevrask.postinst"), *args],
            capture_output=True, timeout=60, env={"PATH": "/usr/sbin:/usr/bin:/sbin:/bin"})

    @staticmethod
    def state(top):
        """Each name under `top`, with its bytes, or its link's target."""
        found = {}
        for root, directories, files in os.walk(top):
            for name in directories + files:
                path = os.path.join(root, name)
                found[path] = (os.readlink(path) if os.path.islink(path) else
                               None if os.path.isdir(path) else open(path, "rb").read())
        return found

    def test_each_unit_file_that_comes_before_the_package_s_is_named_and_left(self):
        def copy(name):
            return lambda units: open(os.path.join(units, name), "wb").write(OLD_UNIT)

        def mask(name):
            return lambda units: os.symlink("/dev/null", os.path.join(units, name))

        def drop_in(name):
            def make(units):
                os.mkdir(os.path.join(units, name + ".d"))
                with open(os.path.join(units, name + ".d", "local.conf"), "wb") as f:
                    f.write(b"[Service]\nNice=10\n")
            return make

        def link(name):
            def make(units):
                elsewhere = os.path.join(units + ".elsewhere", name)
                os.makedirs(os.path.dirname(elsewhere), exist_ok=True)
                self.addCleanup(shutil.rmtree, os.path.dirname(elsewhere), True)
                with open(elsewhere, "wb") as f:
                    f.write(OLD_UNIT)
                os.symlink(elsewhere, os.path.join(units, name))
            return make

        cases = {
            "none": ([], ["configure"], b""),
            "the service": ([copy("tevrask.service")], ["configure", "1.16"],
                            copy_named(SERVICE) + removal(SERVICE)),
            "both": ([copy("tevrask.service"), copy("tevrask.timer")], ["configure"],
                     copy_named(SERVICE) + copy_named(TIMER) + removal(SERVICE, TIMER)),
            "the timer, the service masked": ([mask("tevrask.service"), copy("tevrask.timer")],
                                              ["configure"], copy_named(TIMER) + removal(TIMER)),
            "both masked": ([mask("tevrask.service"), mask("tevrask.timer")], ["configure"], b""),
            "both linked from elsewhere (systemctl link)": (
                [link("tevrask.service"), link("tevrask.timer")], ["configure"], b""),
            "drop-ins": ([drop_in("tevrask.service"), drop_in("tevrask.timer")], ["configure"],
                         b""),
            "both, the upgrade given up": ([copy("tevrask.service"), copy("tevrask.timer")],
                                           ["abort-upgrade", "1.16"], b""),
        }
        for name, (makes, args, said) in cases.items():
            with self.subTest(name):
                units = tempfile.mkdtemp(prefix="tevrask-units-")
                self.addCleanup(shutil.rmtree, units)
                for make in makes:
                    make(units)
                before = self.state(units)
                completed = self.run_postinst(units, *args)
                self.assertEqual((completed.returncode, completed.stdout, completed.stderr),
                                 (0, b"", said))
                self.assertEqual(self.state(units), before)


if __name__ == "__main__":
    harness.main("--source-dir")
