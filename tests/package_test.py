#!/usr/bin/env python3
"""Package tests: build the Debian package with tools/package, install it with dpkg as a sysop would, run
the nightly command on a sample log directory, read the manual pages, and remove and purge the
package again; lintian checks the package and hardening-check the installed programs (the
container test runs the package's nightly job under systemd). They change the machine, so they
run only under CI=true."""

import datetime
import glob
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

import harness
from harness import given

DEB = None

DOC_DIR = "/usr/share/doc/tevrask"
PROGRAMS = ["/usr/bin/pkzip", "/usr/bin/tevrask"]
# The nightly job's settings and cron file, which stay after dpkg -r until the package is purged.
CONFFILES = ["/etc/cron.d/tevrask", "/etc/default/tevrask"]
INSTALLED = sorted(PROGRAMS + CONFFILES + [
    f"{DOC_DIR}/README.md.gz", f"{DOC_DIR}/changelog.gz", f"{DOC_DIR}/copyright",
    f"{DOC_DIR}/docs/tevrask-run.png", "/lib/systemd/system/tevrask.service",
    "/lib/systemd/system/tevrask.timer", "/usr/lib/tevrask/nightly",
    "/usr/share/man/man1/pkzip.1.gz", "/usr/share/man/man1/tevrask.1.gz"])
# The C library's objects that every program is linked with. A program is marked for
# control-flow protection only when each of them is, whatever the compiler did for its own code.
STARTUP_OBJECTS = ["Scrt1.o", "crti.o", "crtn.o"]
# The libraries the two programs are linked with, each a dependency of the package.
LIBRARIES = ["libc6", "libgcc-s1", "libstdc++6", "libzip4"]
# The months of the sample log directory, by the first two digits of a name.
ARCHIVES = {"12": "DECLOG.ZIP", "01": "JANLOG.ZIP"}
KEEP = 14


def run(*args, text=True, timeout=300, **kwargs):
    return subprocess.run(args, capture_output=True, text=text, timeout=timeout, **kwargs)


def package_status():
    """dpkg's status of the tevrask package, "" when dpkg knows nothing of it."""
    return run("dpkg-query", "-W", "-f=${Status}", "tevrask").stdout


def day_date(name):
    return datetime.datetime.strptime(name[:6], "%m%d%y")


class sample_board:
    """A board directory holding the sample log directory, logs/, that tools/make-sample-logs
    makes, and what a nightly run that keeps KEEP day logs is to leave of it."""

    def __init__(self, top):
        self.directory = os.path.join(top, "data")
        self.logs = os.path.join(self.directory, "logs")
        subprocess.run([sys.executable,
                        os.path.join(given.source_dir, "tools", "make-sample-logs"), self.logs],
                       check=True)
        self.contents = {}
        for name in os.listdir(self.logs):
            with open(os.path.join(self.logs, name), "rb") as f:
                self.contents[name] = f.read()
        day_logs = sorted((name for name in self.contents if name.endswith(".log")), key=day_date)
        self.removed = day_logs[:-KEEP]
        self.kept = day_logs[-KEEP:]

    def check_nightly_run(self, case, completed):
        """Checks a run of "tevrask -dlz logs 14" in the board directory, its console off a
        terminal in plain lines."""
        console = completed.stderr
        case.assertEqual(completed.returncode, 0, console)
        for archive in sorted(ARCHIVES.values()):
            case.assertIn(b"Added/Updated %s zipfile\n" % archive.encode(), console)
        case.assertTrue(console.endswith(b"\nRemoved %d day(s) of logs; kept %d\n"
                                         % (len(self.removed), KEEP)), console[-200:])
        left = sorted(os.listdir(self.logs))
        # Each archive keeps pkzip's lock file beside it.
        case.assertEqual(left, sorted(self.kept + [name[:-1] + "l" for name in self.kept]
                                      + list(ARCHIVES.values())
                                      + [".%s.lock" % archive for archive in ARCHIVES.values()]))
        for prefix, archive in ARCHIVES.items():
            with zipfile.ZipFile(os.path.join(self.logs, archive)) as z:
                month = {name: data for name, data in self.contents.items()
                         if name.startswith(prefix)}
                case.assertEqual({name: z.read(name) for name in z.namelist()}, month)
        with open(os.path.join(self.directory, "TEVRASK.LOG"), "rb") as f:
            log = f.read()
        for name in self.removed:
            case.assertIn(b"Removed logfile %s\r\nRemoved logon list file %s\b\b\blol\r\n"
                          % (name.encode(), name.encode()), log)
        case.assertTrue(log.endswith(b"\r\nRemoved %d day(s) of logs; kept %d\r\n\r\n"
                                     % (len(self.removed), KEEP)))


def setUpModule():
    if package_status() or any(os.path.lexists(path) for path in INSTALLED):
        raise RuntimeError("tevrask is installed on this machine already; the package test "
                           "would replace it and then remove it")
    global DEB
    # Into build/package/, where the container test takes the same package.
    out = os.path.join(given.build_dir, "package")
    shutil.rmtree(out, ignore_errors=True)
    built = run(os.path.join(given.source_dir, "tools", "package"), out, timeout=900)
    if built.returncode != 0:
        raise RuntimeError("tools/package failed:\n" + built.stdout[-5000:]
                           + built.stderr[-5000:])
    (DEB,) = glob.glob(os.path.join(out, f"tevrask_{given.version}_*.deb"))


def install():
    installed = run("dpkg", "-i", DEB)
    if installed.returncode != 0:
        raise RuntimeError("dpkg -i failed:\n" + installed.stdout + installed.stderr)


def purge():
    if package_status():
        run("dpkg", "--purge", "tevrask")


class package_file(unittest.TestCase):
    def test_lintian_finds_no_error_and_no_warning(self):
        linted = run("lintian", "--display-info", "--fail-on", "none", DEB)
        self.assertEqual(linted.returncode, 0, linted.stdout + linted.stderr)
        tags = [line for line in linted.stdout.splitlines() if re.match(r"[A-Z]: ", line)]
        self.assertEqual([tag for tag in tags if tag[0] in "EW"], [])
        for tag in tags:
            print(f"lintian: {tag}", file=sys.stderr)


def startup_objects_marked():
    """Whether each of the C library's startup objects is marked for control-flow protection."""
    for name in STARTUP_OBJECTS:
        path = run(given.cxx, f"-print-file-name={name}").stdout.strip()
        notes = run("readelf", "--notes", path)
        if notes.returncode != 0:
            raise RuntimeError(f"readelf cannot read {path}:\n{notes.stderr}")
        if "x86 feature: IBT, SHSTK" not in notes.stdout:
            return False
    return True


class installed_package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.addClassCleanup(purge)
        install()

    def setUp(self):
        self.top = tempfile.TemporaryDirectory()
        self.board = sample_board(self.top.name)

    def tearDown(self):
        self.top.cleanup()

    def test_the_package_describes_itself_and_depends_on_its_libraries(self):
        fields = run("dpkg-deb", "-f", DEB, "Package", "Version", "Depends").stdout
        self.assertIn("Package: tevrask\n", fields)
        self.assertIn(f"Version: {given.version}\n", fields)
        depends = fields.partition("Depends: ")[2].strip().split(", ")
        self.assertEqual(sorted({d.split()[0] for d in depends} & set(LIBRARIES)), LIBRARIES)

    def test_files_go_where_the_readme_says(self):
        listed = run("dpkg", "-L", "tevrask").stdout.split()
        self.assertEqual(sorted(path for path in listed if not os.path.isdir(path)), INSTALLED)
        for program in ("/usr/bin/tevrask", "/usr/bin/pkzip"):
            self.assertTrue(os.access(program, os.X_OK), program)

    def test_the_programs_are_hardened(self):
        # Debian 12's startup objects carry no mark, so no program linked with them is marked,
        # however its own code was compiled; there hardening-check leaves that out.
        options = [] if startup_objects_marked() else ["--nocfprotection"]
        for program in PROGRAMS:
            with self.subTest(program=program):
                checked = run("hardening-check", *options, program)
                self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

    def test_the_documents_name_the_release_and_the_licence(self):
        with gzip.open(f"{DOC_DIR}/changelog.gz", "rt") as changelog:
            self.assertTrue(changelog.readline().startswith(f"tevrask ({given.version}) "))
        with open(os.path.join(given.source_dir, "LICENSE")) as licence:
            holders, terms = re.search(r"\nCopyright \(c\) ([^\n]+)\n\n(.*)", licence.read(),
                                       re.DOTALL).groups()
        with open(f"{DOC_DIR}/copyright") as copyright_file:
            files = copyright_file.read().partition("\n\nFiles: *\n")[2]
        fields = f"Copyright: {holders}\nLicense: Expat\n"
        self.assertEqual(files[:len(fields)], fields)
        self.assertEqual(re.sub(r"(?m)^ \.?", "", files[len(fields):]), terms)

    def test_the_nightly_command_runs_from_path(self):
        completed = run("tevrask", "-dlz", "logs", str(KEEP), cwd=self.board.directory,
                        env={"PATH": "/usr/bin:/bin", "LC_ALL": "C"}, text=False)
        self.board.check_nightly_run(self, completed)

    def test_tevrask_finds_the_installed_pkzip_beside_itself(self):
        completed = run("/usr/bin/tevrask", "-dlz", "logs", str(KEEP), cwd=self.board.directory,
                        env={"PATH": "/nonexistent", "LC_ALL": "C"}, text=False)
        self.board.check_nightly_run(self, completed)

    def test_man_finds_both_manual_pages(self):
        for page in ("tevrask", "pkzip"):
            with self.subTest(page=page):
                env = {"PATH": "/usr/bin:/bin", "LC_ALL": "C", "MANWIDTH": "80"}
                self.assertEqual(run("man", "-w", page, env=env).stdout,
                                 f"/usr/share/man/man1/{page}.1.gz\n")
                shown = run("man", page, env=env)
                self.assertEqual(shown.returncode, 0, shown.stderr)
                self.assertTrue(shown.stdout.startswith(f"{page.upper()}(1)"), shown.stdout[:80])
                self.assertIn("EXIT STATUS", shown.stdout)


class removal(unittest.TestCase):
    def test_dpkg_r_removes_every_file_but_the_conffiles_and_purge_those(self):
        self.addCleanup(purge)
        install()
        removed = run("dpkg", "-r", "tevrask")
        self.assertEqual(removed.returncode, 0, removed.stdout + removed.stderr)
        self.assertEqual([path for path in INSTALLED if os.path.lexists(path)], CONFFILES)
        self.assertFalse(os.path.lexists(DOC_DIR))
        purged = run("dpkg", "--purge", "tevrask")
        self.assertEqual(purged.returncode, 0, purged.stdout + purged.stderr)
        self.assertEqual([path for path in INSTALLED if os.path.lexists(path)], [])
        self.assertIn(package_status(), ("", "unknown ok not-installed"))


OUTSIDE_CI = ("the package test installs and removes the tevrask package and a user; it runs "
              "only under CI=true (as .ci/run sets it)")

if __name__ == "__main__":
    harness.main("--build-dir", "--cxx", "--source-dir", "--version",
                 skip=None if os.environ.get("CI") == "true" else OUTSIDE_CI)
