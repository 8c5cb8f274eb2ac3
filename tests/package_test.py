#!/usr/bin/env python3
"""Package tests: build the Debian source and binary packages with tools/package (once with the
unit tests, once with DEB_BUILD_OPTIONS=nocheck), install the package with dpkg as a sysop would,
run the nightly command on a sample log directory, read the manual pages, and remove and purge the
package again; lintian checks the source package, the .changes and the package, and
hardening-check the packaged programs (the container test runs the package's nightly job under
systemd). A cross build's package (--architecture another than the machine's) is built without
its unit tests and checked as a file, not installed here: the container test installs it in a
Debian tree of its architecture. They change the machine, so they run only under CI=true."""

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
    f"{DOC_DIR}/NEWS.Debian.gz", f"{DOC_DIR}/README.md.gz", f"{DOC_DIR}/changelog.gz",
    f"{DOC_DIR}/copyright",
    f"{DOC_DIR}/docs/tevrask-run.png", "/lib/systemd/system/tevrask.service",
    "/lib/systemd/system/tevrask.timer", "/usr/lib/tevrask/nightly",
    "/usr/share/man/man1/pkzip.1.gz", "/usr/share/man/man1/tevrask.1.gz"])
# The C library's objects that every program is linked with. A program is marked for
# control-flow protection only when each of them is, whatever the compiler did for its own code.
STARTUP_OBJECTS = ["Scrt1.o", "crti.o", "crtn.o"]
# The libraries the two programs are linked with, each a dependency of the package.
LIBRARIES = ["libc6", "libgcc-s1", "libstdc++6", "libzip4", "zlib1g"]
# The months of the sample log directory, by the first two digits of a name.
ARCHIVES = {"12": "DECLOG.ZIP", "01": "JANLOG.ZIP"}
KEEP = 14


def run(*args, text=True, **kwargs):
    return subprocess.run(args, capture_output=True, text=text, timeout=300, **kwargs)


def package_status():
    """dpkg's status of the tevrask package, "" when dpkg knows nothing of it."""
    return run("dpkg-query", "-W", "-f=${Status}", "tevrask").stdout


class sample_board:
    """A board directory holding the sample log directory, logs/, that tools/make-sample-logs
    makes, and what a nightly run that keeps KEEP day logs is to leave of it."""

    def __init__(self, top):
        self.directory = os.path.join(top, "data")
        self.logs = os.path.join(self.directory, "logs")
        day_logs, self.contents = harness.sample_logs(self.logs)
        self.removed = day_logs[:-KEEP]
        self.kept = day_logs[-KEEP:]

    def check_nightly_run(self, case, completed):
        """Checks a run of "tevrask -dlz logs 14" in the board directory, its console off a
        terminal in plain lines."""
        console = completed.stderr
        case.assertEqual(completed.returncode, 0, console)
        for archive in sorted(ARCHIVES.values()):
            case.assertIn(harness.plain(harness.ZIPFILE_UPDATED % archive.encode()), console)
        case.assertTrue(console.endswith(harness.plain(harness.summary(len(self.removed), KEEP))),
                        console[-200:])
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
            case.assertIn(harness.as_log(harness.pruning([name.encode()])), log)
        case.assertTrue(log.endswith(harness.log_summary(len(self.removed), KEEP)))


# The flags that the package's programs are to be compiled and linked with, each once: those of
# dpkg-buildflags with hardening=+all, and the stack clash and control-flow protection of newer
# releases that debian/rules adds.
COMPILE_FLAGS = ["-fstack-protector-strong", "-fstack-clash-protection", "-D_FORTIFY_SOURCE=2",
                 "-Wformat", "-Werror=format-security"]
X86_COMPILE_FLAGS = ["-fcf-protection"]
LINK_FLAGS = ["-Wl,-z,relro", "-Wl,-z,now"]
# What ctest says at the end of the unit tests' run in dh_auto_test.
TESTS_PASSED = re.compile(r"^100% tests passed, 0 tests failed out of (\d+)$", re.M)
BUILD_LOG = None  # what tools/package wrote while it built DEB


def build_packages(out, **env):
    """Builds the packages with tools/package into OUT, in the environment with ENV added, and
    returns what it wrote on standard output and standard error, together."""
    built = subprocess.run([os.path.join(given.source_dir, "tools", "package"), out,
                            given.architecture],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                           timeout=1200, env=dict(os.environ, **env), stdin=subprocess.DEVNULL)
    if built.returncode != 0:
        raise RuntimeError("tools/package failed:\n" + built.stdout)
    return built.stdout


def package_files(directory):
    """The names of the files tools/package left in DIRECTORY, by their kind (the source package,
    which a cross build does not make, the .changes and the package)."""
    stem = os.path.join(directory, f"tevrask_{harness.VERSION}")
    files = {"changes": f"{stem}_{given.architecture}.changes",
             "deb": os.path.join(directory, os.path.basename(DEB))}
    if harness.EMULATOR is None:
        files["dsc"] = f"{stem}.dsc"
    return files


def packaged_names(deb):
    """The names of the files and directories in the package DEB."""
    listed = run("dpkg-deb", "-c", deb)
    if listed.returncode != 0:
        raise RuntimeError(f"dpkg-deb cannot list {deb}:\n{listed.stderr}")
    return [line.split()[5] for line in listed.stdout.splitlines()]


def setUpModule():
    if harness.EMULATOR is None and (package_status()
                                     or any(os.path.lexists(path) for path in INSTALLED)):
        raise RuntimeError("tevrask is installed on this machine already; the package test "
                           "would replace it and then remove it")
    global DEB, BUILD_LOG
    DEB = harness.built_deb(given.build_dir, given.architecture)
    out = os.path.dirname(DEB)
    shutil.rmtree(out, ignore_errors=True)
    BUILD_LOG = build_packages(out)


def install():
    installed = run("dpkg", "-i", DEB)
    if installed.returncode != 0:
        raise RuntimeError("dpkg -i failed:\n" + installed.stdout + installed.stderr)


def purge():
    if package_status():
        run("dpkg", "--purge", "tevrask")


# A cross build's package is of another architecture than this machine's.
installed_here = harness.native_only(
    "the package is of another architecture than this machine's: the container test installs it "
    "in a Debian tree of its own")
built_here = harness.native_only(
    "a cross build makes the binary packages alone, without the unit tests, which cannot run on "
    "this machine during the build")


def unpack(deb, directory):
    """Unpacks the package DEB's files into DIRECTORY, as dpkg would install them there."""
    unpacked = run("dpkg-deb", "-x", deb, directory)
    if unpacked.returncode != 0:
        raise RuntimeError(f"dpkg-deb cannot unpack {deb}:\n{unpacked.stderr}")


class package_file(unittest.TestCase):
    def test_lintian_finds_no_error_and_no_warning(self):
        for kind, path in package_files(os.path.dirname(DEB)).items():
            with self.subTest(kind=kind):
                linted = run("lintian", "--display-info", "--fail-on", "none", path)
                self.assertEqual(linted.returncode, 0, linted.stdout + linted.stderr)
                tags = [line for line in linted.stdout.splitlines() if re.match(r"[A-Z]: ", line)]
                self.assertEqual([tag for tag in tags if tag[0] in "EW"], [])
                for tag in tags:
                    print(f"lintian on the .{kind}: {tag}", file=sys.stderr)

    @built_here
    def test_the_source_package_holds_the_committed_tree_alone(self):
        committed = run("git", "-C", given.source_dir, "ls-tree", "-r", "--name-only", "HEAD")
        self.assertEqual(committed.returncode, 0, committed.stderr)
        stem = os.path.join(os.path.dirname(DEB), f"tevrask_{harness.VERSION}")
        listed = run("tar", "-tf", f"{stem}.tar.xz")
        self.assertEqual(listed.returncode, 0, listed.stderr)
        files = [name.partition("/")[2] for name in listed.stdout.splitlines()
                 if not name.endswith("/")]
        # dpkg-source leaves out git's own files (.gitignore) as it leaves out .git.
        self.assertEqual(sorted(files), sorted(name for name in committed.stdout.splitlines()
                                               if not os.path.basename(name).startswith(".git")))

    def test_each_hardening_flag_is_given_once(self):
        commands = [line.split() for line in BUILD_LOG.splitlines()
                    if re.search(r"\s-c \S+/src/\S+\.cpp$", line)]
        self.assertGreater(len(commands), 0, BUILD_LOG[-2000:])
        links = [line.split() for line in BUILD_LOG.splitlines()
                 if re.search(r"\s-o (tevrask|pkzip)\s", line)]
        self.assertEqual(len(links), 2, BUILD_LOG[-2000:])
        compile_flags = COMPILE_FLAGS + (X86_COMPILE_FLAGS
                                         if given.architecture in ("amd64", "i386") else [])
        for flags, lines in ((compile_flags, commands), (LINK_FLAGS, links)):
            for words in lines:
                with self.subTest(command=words[-1]):
                    self.assertEqual({flag: words.count(flag) for flag in flags},
                                     {flag: 1 for flag in flags})

    @built_here
    def test_the_unit_tests_run_unless_told_not_to(self):
        self.assertRegex(BUILD_LOG, TESTS_PASSED)
        self.assertGreater(int(TESTS_PASSED.search(BUILD_LOG)[1]), 0)
        self.assertIn("Built target unit_tests", BUILD_LOG)
        with tempfile.TemporaryDirectory() as out:
            log = build_packages(out, DEB_BUILD_OPTIONS="nocheck")
            # Neither run nor built: the build leaves the tests out.
            self.assertIsNone(TESTS_PASSED.search(log), "the unit tests ran")
            self.assertFalse("Built target unit_tests" in log, "the unit tests were built")
            # And the package holds the same files.
            self.assertEqual(packaged_names(package_files(out)["deb"]), packaged_names(DEB))

    def test_the_package_describes_itself_and_depends_on_its_libraries(self):
        fields = run("dpkg-deb", "-f", DEB, "Package", "Version", "Architecture",
                     "Depends").stdout
        self.assertIn("Package: tevrask\n", fields)
        self.assertIn(f"Version: {harness.VERSION}\n", fields)
        self.assertIn(f"Architecture: {given.architecture}\n", fields)
        depends = fields.partition("Depends: ")[2].strip().split(", ")
        self.assertEqual(sorted({d.split()[0] for d in depends} & set(LIBRARIES)), LIBRARIES)

    def test_the_programs_are_hardened(self):
        # Debian 12's startup objects carry no mark, so no program linked with them is marked,
        # however its own code was compiled; there hardening-check leaves that out.
        options = [] if startup_objects_marked() else ["--nocfprotection"]
        with tempfile.TemporaryDirectory() as root:
            unpack(DEB, root)
            for program in PROGRAMS:
                with self.subTest(program=program):
                    self.assert_hardened(os.path.join(root, program[1:]), options)

    def assert_hardened(self, program, options):
        checked = run("hardening-check", *options, program)
        failed = [line.strip() for line in checked.stdout.splitlines()
                  if ": no" in line and "(ignored)" not in line]
        # hardening-check finds fortification by the checked forms of the C library's calls. A
        # program whose calls were all proved safe by the compiler, or of sizes it cannot know,
        # has none of them ("only unprotected functions found", lintian's informational
        # hardening-no-fortify-functions), however it was compiled: that it was compiled with
        # _FORTIFY_SOURCE is checked on each compiler line by
        # test_each_hardening_flag_is_given_once. Every other check must pass; of another
        # architecture's programs, the host's objdump cannot tell the stack clash protection
        # ("unknown"), which the compiler lines show.
        self.assertEqual([line for line in failed if not line.startswith(
            "Fortify Source functions: no, only unprotected functions found")], [],
            checked.stdout + checked.stderr)
        self.assertIn(checked.returncode, (0, 1) if failed else (0,), checked.stderr)

    def test_the_service_allows_the_system_calls_of_the_package_s_architecture(self):
        # The armhf package runs on 64-bit systems too, where its calls are not systemd's own.
        allowed = "native arm" if given.architecture == "armhf" else "native"
        with tempfile.TemporaryDirectory() as root:
            unpack(DEB, root)
            with open(os.path.join(root, "lib/systemd/system/tevrask.service")) as unit:
                lines = [line.strip() for line in unit
                         if line.startswith("SystemCallArchitectures=")]
        self.assertEqual(lines, [f"SystemCallArchitectures={allowed}"])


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


@installed_here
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

    def test_files_go_where_the_readme_says(self):
        listed = run("dpkg", "-L", "tevrask").stdout.split()
        self.assertEqual(sorted(path for path in listed if not os.path.isdir(path)), INSTALLED)
        for program in ("/usr/bin/tevrask", "/usr/bin/pkzip"):
            self.assertTrue(os.access(program, os.X_OK), program)

    def test_the_documents_name_the_release_and_the_licence(self):
        with gzip.open(f"{DOC_DIR}/changelog.gz", "rt") as changelog:
            self.assertTrue(changelog.readline().startswith(f"tevrask ({harness.VERSION}) "))
        # The source's copyright file, which the debian_files test checks against LICENSE.
        with open(f"{DOC_DIR}/copyright", "rb") as installed, \
                open(os.path.join(given.source_dir, "debian", "copyright"), "rb") as source:
            self.assertEqual(installed.read(), source.read())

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


@installed_here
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


OUTSIDE_CI = ("the package test installs and removes the tevrask package; it runs "
              "only under CI=true (as .ci/run sets it)")

if __name__ == "__main__":
    harness.main("--build-dir", "--cxx", "--source-dir", "--architecture",
                 skip=None if os.environ.get("CI") == "true" else OUTSIDE_CI)
