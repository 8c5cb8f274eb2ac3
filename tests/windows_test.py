#!/usr/bin/env python3
"""End-to-end tests of tevrask.exe and pkzip.exe under Wine: the same exact bytes as on Linux
wherever the behaviour is the same, and what Windows does its own way: options after "/", "\\" the
separator, the usage text, "\\r\\n" on standard output, the read-only, hidden and system
attributes, names in UTF-16, paths beyond MAX_PATH, the turn of overlapping runs, pkzip.exe's
turn on an archive's lock file and the copy of a live run, and the console."""

import os
import pty
import re
import select
import shutil
import subprocess
import tempfile
import time
import unittest
import zipfile
from warnings import catch_warnings, simplefilter

import pyte

import both_systems
import harness
from harness import (ADDING, BANNER, CANNOT_READ, DATA_BEFORE_ARCHIVE, DECEMBER,
                     DIRECTORY_NOT_LOCKED, INVENTORY, JANUARY, KEPT_ARCHIVE_UNREADABLE,
                     KEPT_NOT_UPDATED, KEPT_UNFLUSHED, LEFT_READ_ONLY, LOG_BANNER, MEMBER_LEFT_OUT,
                     NAME_NOT_MATCHED,
                     NOT_INTACT, NO_COUNT, NO_DIRECTORY, PKZIP_NOT_FOUND, PKZIP_NOT_RUN, READ_ONLY,
                     REMOVED_DAYS, REMOVED_LOGFILE, REMOVED_NO_DAYS, TWENTY, UNCHANGED, UNKNOWN,
                     UPDATING, ZIPFILE_NOT_UPDATED, as_log, log_summary, month_reports, plain,
                     pruning, screen_lines, summary, tevrask_case, with_lol, words)

# Wine's own variables (its prefix, its diagnostics off, a UTF-8 locale), as the test
# registration sets them, and the tests' PATH.
ENVIRONMENT = {name: value for name, value in os.environ.items()
               if name.startswith("WINE") or name in ("PATH", "HOME", "LC_ALL")}

USAGE = harness.usage(b"/", b"\\sbbs\\data\\logs\\")
UNKNOWN_OPTION = UNKNOWN.replace(harness.USAGE, USAGE)


def wine(*command, cwd=None):
    """Runs one of Wine's own programs; returns its standard output."""
    return subprocess.run([harness.given.wine, *command], cwd=cwd, env=ENVIRONMENT,
                          capture_output=True, check=True).stdout


def windows_path(path):
    return wine("winepath", "-w", path).strip()


def text_mode(stdout):
    """Standard output as Windows writes it off a console: each "\\n" as "\\r\\n"."""
    return stdout.replace(b"\n", b"\r\n")


# The build puts pkzip.exe beside tevrask.exe, where an installation puts it: the tests run a copy
# of tevrask.exe in a folder of its own, and choose the pkzip.exe that it finds.
ALONE = tempfile.TemporaryDirectory()


def setUpModule():
    built = harness.TEVRASK
    harness.TEVRASK = os.path.join(os.fsencode(ALONE.name), os.path.basename(built))
    shutil.copy(built, harness.TEVRASK)


def tearDownModule():
    ALONE.cleanup()


# Enough reports to fill a pipe that nobody reads: the run then waits in a console write, with
# its turn taken.
MANY = [b"01A%05d.LOG" % n for n in range(4000)]


class windows_case(tevrask_case):
    prefix = "/"
    separator = "\\"

    def stdout_text(self, text):
        return text_mode(text)

    def run_program(self, *args, env=None, **options):
        """Runs tevrask.exe under Wine, as run_tevrask runs tevrask."""
        return self.run_tevrask(harness.TEVRASK, *args, program=harness.given.wine,
                                env=env or ENVIRONMENT, **options)

    def make_read_only(self, path):
        wine("attrib", "+r", os.path.basename(path), cwd=os.path.dirname(path))

    def released_tevrask(self):
        """tevrask.exe with pkzip.exe beside it, as the release unpacks them in bin/."""
        bin_directory = os.path.join(self.cwd, b"bin")
        with zipfile.ZipFile(harness.given.release) as release:
            release.extractall(os.fsdecode(bin_directory))
        return os.path.join(bin_directory, b"tevrask.exe")

    def start_blocked(self):
        """Starts a run on MANY whose console nobody reads once its first report has come, so
        that it holds its turn; returns it."""
        self.make_logs(MANY, with_lol=False)
        first = self.run_program("logs", "1", wait=False, stdout=subprocess.DEVNULL)
        seen = b""
        while words(REMOVED_LOGFILE) not in seen:
            seen += first.stderr.read1(4096)
        return first

    def assert_waiting(self, run):
        time.sleep(2)
        self.assertIsNone(run.poll(), "the run did not wait for its turn")

    def hold(self, how, name):
        """Holds `name` in the log directory with tests/hold_file.cpp, `how` being "lock" (a
        run's turn on its lock file), "open" (a live run's copy) or "turn" (the name of the turn
        of tevrask's runs on the directory `name`), until release(holder), or the test's end."""
        holder = subprocess.Popen([harness.given.wine, harness.given.hold_file, how, name],
                                  cwd=self.logs, env=ENVIRONMENT, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE)
        self.addCleanup(self.release, holder)
        self.assertEqual(holder.stdout.readline(), b"held\r\n")
        return holder

    def release(self, holder):
        holder.stdin.close()
        self.assertEqual(holder.wait(timeout=60), 0)
        holder.stdout.close()

    def attrib(self, flags, name):
        """Sets or clears DOS attributes ("+h", "-r") of a file in the log directory, with the
        attrib command of Wine's own."""
        wine("attrib", flags, name, cwd=self.logs)


class retention(both_systems.retention, windows_case):
    UNDELETABLE = LEFT_READ_ONLY

    def make_undeletable(self, name):
        # The read-only attribute.
        self.attrib("+r", name)
        return {}

    def make_uncounted(self):
        # The hidden and the system attribute.
        for name in (b"010101.LOG", b"010102.LOG"):
            self.write(name, b"not counted")
        self.attrib("+h", b"010101.LOG")
        self.attrib("+s", b"010102.LOG")
        return {}

    def test_the_directory_may_end_in_a_backslash_a_slash_or_nothing(self):
        absolute = windows_path(self.logs)
        for directory in (b"logs", b"logs\\", b"logs/", b".\\logs", absolute, absolute + b"\\"):
            with self.subTest(directory=directory):
                self.make_logs(JANUARY[:3])
                result = self.run_program(b"/d", directory, b"2")
                self.assertEqual(result.status, 0, result.console)
                self.assertTrue(result.console.endswith(plain(
                    pruning(JANUARY[:1]) + summary(1, 2))))
                self.assertEqual(self.files(), with_lol(JANUARY[1:3]))

    def test_a_drive_with_its_colon_alone_is_its_current_directory(self):
        self.make_logs(JANUARY[:3])
        # Wine's drive Z: is the Unix root, and its current directory there the one the run
        # starts in.
        result = self.run_program("/d", "Z:", "2", cwd=self.logs)
        self.assertEqual(result.status, 0, result.console)
        self.assertEqual(self.files(), with_lol(JANUARY[1:3]))

    def test_a_logon_list_file_is_shown_by_its_name_on_the_disk(self):
        # Found whatever the case of its name, and shown in its own; a day on which nobody logged
        # on has no logon list file and only its day log's line.
        self.make_logs([b"010126.LOG", b"010226.log", b"010326.LOG", b"010426.LOG"], with_lol=False)
        for name in (b"010126.lol", b"010226.LOL", b"010426.LOL"):
            self.write(name, b"logons")
        result = self.run_program("/dl", "logs", "1")
        console = (REMOVED_LOGFILE % b"010126.LOG"
                   + harness.REMOVED_LOGON_LIST % (b"010126.LOG", b"lol")
                   + REMOVED_LOGFILE % b"010226.log"
                   + harness.REMOVED_LOGON_LIST % (b"010226.log", b"LOL")
                   + REMOVED_LOGFILE % b"010326.LOG")
        self.assert_run(result, 0, console, 3, 1)
        self.assertEqual(self.files(), [b"010426.LOG", b"010426.LOL"])

    def test_names_are_utf8_in_the_program_and_the_activity_log(self):
        names = ["01café.LOG".encode(), "01日本.LOG".encode(), "01\U0001F600.LOG".encode()]
        self.make_logs(names + [b"12zz.LOG"])
        result = self.run_program("/dl", "logs", "1")
        self.assert_run(result, 0, pruning(sorted(names)), 3, 1)
        self.assertEqual(self.files(), [b"12zz.LOG", b"12zz.LOL"])

    def test_paths_longer_than_max_path_work(self):
        relative = self.make_deep_logs()
        # Its logon list file's name, as found, is as long as the path.
        os.rename(os.path.join(self.logs, b"010126.LOL"), os.path.join(self.logs, b"010126.lol"))
        result = self.run_program("/dl", relative, "2")
        self.assertEqual(result.status, 0)
        self.assert_console(result, BANNER + INVENTORY + REMOVED_LOGFILE % b"010126.LOG"
                            + harness.REMOVED_LOGON_LIST % (b"010126.LOG", b"lol")
                            + summary(1, 2))
        self.assertEqual(self.files(), with_lol(JANUARY[1:3]))


class command_line(both_systems.command_line, windows_case):
    def more_unopenable_directories(self):
        return []

    def test_stops_before_touching_anything(self):
        cases = [
            ([], USAGE, NO_DIRECTORY),
            (["/dlz"], USAGE, NO_DIRECTORY),
            (["logs"], USAGE, NO_COUNT),
            (["logs", "0"], USAGE, NO_COUNT),
            (["logs", "65536"], USAGE, NO_COUNT),
            (["/?"], USAGE, b""),
            (["-?"], USAGE, b""),
            (["/l", "logs", "14", "/?"], USAGE, b""),
            (["/x"], UNKNOWN_OPTION, b""),
            (["/d/l", "logs", "14"], UNKNOWN_OPTION, b""),
            # An absolute path of POSIX systems is a group of options here.
            (["/sbbs/data/logs", "14"], UNKNOWN_OPTION, b""),
        ]
        self.assert_usage_stops(cases, BANNER)

    def test_q_anywhere_keeps_a_usage_stop_off_the_console_but_its_error(self):
        cases = [
            (["/xq"], UNKNOWN_OPTION, b""),
            (["/q", "/?"], USAGE, b""),
            (["-?", "/Q"], USAGE, b""),
            (["/dlq", "logs"], USAGE, NO_COUNT),
        ]
        self.assert_usage_stops(cases, b"")

    def test_without_an_archiver_option_z_keeps_the_month_s_files(self):
        self.make_logs(JANUARY[:3])
        before = self.files()
        result = self.run_program("/dz", "logs", "1")
        self.assertEqual(result.status, 2)
        self.assert_console(result, BANNER + INVENTORY + JANUARY_NOT_UPDATED % PKZIP_NOT_FOUND
                            + summary(0, 3))
        self.assertEqual(self.files(), before)


# A night on the first three day logs of January, keeping one, whose archiver could not update
# January's archive, after saying %s (bytes): the night goes on and keeps the two due day logs.
JANUARY_KEPT = b"".join(KEPT_NOT_UPDATED % (name, b"JANLOG.ZIP") for name in JANUARY[:2])
JANUARY_NOT_UPDATED = (harness.ZIPPING + b"%s" + ZIPFILE_NOT_UPDATED % b"JANLOG.ZIP"
                       + 11 * (harness.ZIPPING + harness.ERASER) + JANUARY_KEPT)


class released_case(windows_case):
    """A case that runs tevrask.exe with our own pkzip.exe beside it, as the release unpacks them:
    run_archiving(*args)."""

    def setUp(self):
        super().setUp()
        self.program = self.released_tevrask()

    def run_archiving(self, *args):
        return self.run_tevrask(self.program, *args, program=harness.given.wine, env=ENVIRONMENT,
                                timeout=120)


class dry_run(both_systems.dry_run, released_case):
    """The dry run, as on Linux; tevrask.exe alone finds no pkzip.exe."""

    def run_without_archiver(self, *args):
        return self.run_program(*args)


class quiet(both_systems.quiet, windows_case):
    """The quiet runs, as on Linux."""


class held_directory(windows_case):
    def test_the_log_directory_cannot_be_renamed_while_a_run_goes_on(self):
        run = self.start_blocked()
        moved = subprocess.run([harness.given.wine, "cmd", "/c", "move", "logs", "moved"],
                               cwd=self.cwd, env=ENVIRONMENT, capture_output=True)
        self.assertNotEqual(moved.returncode, 0)
        self.assertFalse(os.path.exists(os.path.join(self.cwd, b"moved")))
        rest = run.communicate(timeout=120)[1]
        self.assertEqual(run.returncode, 0)
        self.assertTrue(rest.endswith(plain(summary(len(MANY) - 1, 1))))
        self.assertEqual(self.files(), [MANY[-1]])


class stand_in_case(windows_case):
    """Option z with tests/stand_in_pkzip.cpp as pkzip.exe."""

    def setUp(self):
        super().setUp()
        # tevrask.exe with the stand-in beside it, as an installation puts pkzip.exe.
        self.bin = os.path.join(self.cwd, b"bin")
        os.mkdir(self.bin)
        shutil.copy(harness.TEVRASK, self.bin)
        shutil.copy(harness.given.stand_in_pkzip, os.path.join(self.bin, b"pkzip.exe"))
        self.calls = os.path.join(self.cwd, b"calls")
        self.env = {**ENVIRONMENT, "STAND_IN_CALLS": os.fsdecode(windows_path(self.calls))}

    def run_z(self, *args, env=None, program=None):
        program = program or os.path.join(self.bin, os.path.basename(harness.TEVRASK))
        return self.run_tevrask(program, *args, program=harness.given.wine, env=env or self.env)

    def recorded_calls(self):
        with open(self.calls, "rb") as f:
            fields = f.read().split(b"\0")[:-1]
        return [fields[i:i + 4] for i in range(0, len(fields), 4)]


class archiver(stand_in_case):
    """How tevrask.exe finds and runs its archiver, and what it makes of its failures."""

    def test_pkzip_beside_tevrask_gets_each_argument_as_it_is(self):
        os.rename(self.logs, os.path.join(self.cwd, "jä logs".encode()))
        self.logs = os.path.join(self.cwd, "jä logs".encode())
        self.make_logs(DECEMBER[:1] + JANUARY[:2])
        before = self.snapshot()
        result = self.run_z("/dz", "jä logs", "1")
        self.assertEqual(result.status, 2, result.console)
        # The stand-in's standard output went to NUL. It wrote no archive, so nothing went.
        no_archive = b"No such file or directory"
        self.assertEqual(result.stdout, b"")
        self.assert_console(result, BANNER + INVENTORY + month_reports({1, 12})
                            + KEPT_ARCHIVE_UNREADABLE % (DECEMBER[0], b"DECLOG.ZIP", no_archive)
                            + KEPT_ARCHIVE_UNREADABLE % (JANUARY[0], b"JANLOG.ZIP", no_archive)
                            + summary(0, 3))
        directory = "jä logs\\".encode()
        calls = self.recorded_calls()
        self.assertEqual([call[:3] for call in calls],
                         [[b"-ex", directory + b"JANLOG.ZIP", directory + b"01*.*"],
                          [b"-ex", directory + b"DECLOG.ZIP", directory + b"12*.*"]])
        for call in calls:
            self.assertRegex(call[3], rb"^[0-9]+:[0-9]+$")
        self.assertEqual(self.snapshot(), before)

    def assert_january_not_updated(self, result, reported, before):
        """The run said `reported`, then that January's archive was not updated, and went on:
        it kept the two due day logs of January, as not updated, and ended with status 2."""
        self.assertEqual(result.status, 2)
        self.assert_console(result, BANNER + INVENTORY + JANUARY_NOT_UPDATED % reported
                            + summary(0, 3))
        self.assertEqual(self.activity_log(), LOG_BANNER + as_log(
            reported + ZIPFILE_NOT_UPDATED % b"JANLOG.ZIP" + JANUARY_KEPT) + log_summary(0, 3))
        self.assertEqual(self.files(), before)

    def test_an_archiver_that_fails_keeps_the_month_s_files(self):
        self.make_logs(JANUARY[:3])
        before = self.files()
        result = self.run_z("/dlz", "logs", "1", env={**self.env, "STAND_IN_STATUS": "3"})
        self.assert_january_not_updated(result, b"", before)

    def test_a_pkzip_in_the_current_folder_is_never_run(self):
        self.make_logs(JANUARY[:3])
        shutil.copy(harness.given.stand_in_pkzip, os.path.join(self.cwd, b"pkzip.exe"))
        before = self.files()
        result = self.run_z("/dlz", "logs", "1", program=harness.TEVRASK)
        self.assert_january_not_updated(result, PKZIP_NOT_FOUND, before)
        self.assertFalse(os.path.exists(self.calls))

    def test_a_pkzip_exe_that_is_no_program_says_why(self):
        # As a 16-bit PKZIP.EXE of DOS is to 64-bit Windows: found, and no program it can start.
        with open(os.path.join(self.bin, b"pkzip.exe"), "wb") as f:
            f.write(bytes(range(256)))
        self.make_logs(JANUARY[:3])
        before = self.files()
        result = self.run_z("/dlz", "logs", "1")
        # Wine's text for ERROR_BAD_EXE_FORMAT, its "%1" the program's path, without the period.
        program = windows_path(self.bin) + b"\\pkzip.exe"
        self.assert_january_not_updated(
            result, PKZIP_NOT_RUN % (b"Bad EXE format for " + program), before)


class verdicts(both_systems.verdicts, stand_in_case):
    """The reasons of the read-back, as on Linux, with the stand-in as an archiver that writes
    nothing."""

    def run_idle_archiving(self, *args):
        return self.run_z(*args)


def archived(path):
    """Name -> bytes of every entry of the archive at `path`, after unzip -t accepts it."""
    tested = subprocess.run(["unzip", "-tq", path], capture_output=True)
    if tested.returncode != 0:
        raise AssertionError(tested.stdout + tested.stderr)
    with zipfile.ZipFile(os.fsdecode(path)) as z:
        return {os.fsencode(i.filename): z.read(i) for i in z.infolist()}


class pkzip_exe(windows_case):
    """Our own pkzip.exe, on its own."""

    def pkzip(self, *args, wait=True):
        command = [harness.given.wine, harness.PKZIP, *args]
        if not wait:
            return subprocess.Popen(command, cwd=self.cwd, env=ENVIRONMENT,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        return subprocess.run(command, cwd=self.cwd, env=ENVIRONMENT, capture_output=True,
                              timeout=120)

    def write(self, name, content):
        with open(os.path.join(self.logs, name), "wb") as f:
            f.write(content)

    def test_creates_an_archive_from_a_pattern_and_adds_what_is_new(self):
        self.write(b"010126.LOG", b"day one\r\n" * 100)
        self.write(b"010126.LOL", b"SYSOP\r\n")
        self.write(b"020126.LOG", b"February's")
        result = self.pkzip("-ex", "logs\\JANLOG.ZIP", "logs\\01*.*")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, text_mode(ADDING % b"010126.LOG" + ADDING % b"010126.LOL"))
        self.assertEqual(result.stderr, b"")
        archive = os.path.join(self.logs, b"JANLOG.ZIP")
        self.assertEqual(archived(archive), {b"010126.LOG": b"day one\r\n" * 100,
                                             b"010126.LOL": b"SYSOP\r\n"})

        # The next night: one log grew and one is new.
        self.write(b"010126.LOG", b"day one, longer\r\n" * 100)
        self.write(b"010226.LOG", b"day two\r\n")
        result = self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, text_mode(UPDATING % b"010126.LOG"
                                                  + UNCHANGED % b"010126.LOL"
                                                  + ADDING % b"010226.LOG"))
        self.assertEqual(archived(archive), {b"010126.LOG": b"day one, longer\r\n" * 100,
                                             b"010126.LOL": b"SYSOP\r\n",
                                             b"010226.LOG": b"day two\r\n"})
        # The copy took the archive's place; only the lock file stays beside it.
        self.assertEqual(self.files(), [b".JANLOG.ZIP.lock", b"010126.LOG", b"010126.LOL",
                                        b"010226.LOG", b"020126.LOG", b"JANLOG.ZIP"])

    def test_an_archive_with_nothing_new_is_not_rewritten(self):
        self.write(b"010126.LOG", b"day one")
        self.assertEqual(self.pkzip("-ex", "logs\\JANLOG.ZIP", "logs\\01*.*").returncode, 0)
        archive = os.path.join(self.logs, b"JANLOG.ZIP")
        before = harness.read_bytes(archive)
        inode = os.stat(archive).st_ino
        result = self.pkzip("-ex", "logs\\JANLOG.ZIP", "logs\\01*.*")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, text_mode(UNCHANGED % b"010126.LOG"))
        self.assertEqual(harness.read_bytes(archive), before)
        self.assertEqual(os.stat(archive).st_ino, inode)

    def test_a_member_is_unchanged_only_at_its_entrys_size_and_time_to_100_ns(self):
        # Windows gives a file's times to 100 ns, and pkzip.exe keeps them so in the NTFS field:
        # other bytes of the entry's size and CRC-32 are stored again at any other time, within
        # the same second too.
        when = 1767225600 * 10**9 + 200_000_000  # 2026-01-01 00:00:00.2 UTC, in nanoseconds
        old = b"day one\r\n" * 20
        other = harness.same_crc32(old)
        cases = [
            # (content now, time now, report)
            (old, when, b"unchanged"),
            (other, when, b"unchanged"),
            (other, when + 10**9, b" updating"),
            (other, when + 100, b" updating"),
            (other, when + 99, b"unchanged"),
        ]
        archive = os.path.join(self.logs, b"JANLOG.ZIP")
        path = os.path.join(self.logs, b"010126.LOG")
        for content, mtime, report in cases:
            with self.subTest(content=content[:8], mtime=mtime):
                if os.path.exists(archive):
                    os.unlink(archive)
                self.write(b"010126.LOG", old)
                os.utime(path, ns=(when, when))
                self.assertEqual(self.pkzip("-ex", "logs\\JANLOG.ZIP", "logs\\01*.*").returncode,
                                 0)
                with zipfile.ZipFile(os.fsdecode(archive)) as z:
                    times = harness.ntfs_times(z.getinfo("010126.LOG").extra)
                self.assertEqual([t[0] for t in times], [harness.as_ntfs_time(when)])
                self.write(b"010126.LOG", content)
                os.utime(path, ns=(mtime, mtime))
                result = self.pkzip("-ex", "logs\\JANLOG.ZIP", "logs\\01*.*")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, text_mode(report + b": 010126.LOG\n"))
                self.assertEqual(archived(archive),
                                 {b"010126.LOG": old if report == b"unchanged" else content})

    def test_a_member_stored_again_replaces_every_entry_of_its_name_at_the_top(self):
        # Twice the name, and another spelling of it, go; the entry with a path stays.
        self.write(b"010126.LOG", b"day one, grown\r\n")
        archive = os.path.join(self.logs, b"JANLOG.ZIP")
        with catch_warnings(), zipfile.ZipFile(os.fsdecode(archive), "w") as z:
            simplefilter("ignore")  # zipfile warns of a name written twice
            for name in ("010126.LOG", "010226.LOG", "010126.log", "010126.LOG",
                         "node2/010126.LOG"):
                z.writestr(name, b"older")
        result = self.pkzip("-ex", "logs\\JANLOG.ZIP", "logs\\01*.*")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, text_mode(UPDATING % b"010126.LOG"))
        with zipfile.ZipFile(os.fsdecode(archive)) as z:
            self.assertEqual([(i.filename, z.read(i)) for i in z.infolist()],
                             [("010126.LOG", b"day one, grown\r\n"), ("010226.LOG", b"older"),
                              ("node2/010126.LOG", b"older")])

    def test_archives_of_other_archivers_are_updated_and_one_with_data_before_it_refused(self):
        archive = os.path.join(self.logs, b"JANLOG.ZIP")
        self.write(b"010126.LOG", b"day one\r\n" * 100)
        for archiver in harness.PEER_ARCHIVERS:
            with self.subTest(archiver=archiver):
                self.write(b"010226.LOG", b"day two\r\n")
                harness.peer_archive(self.logs, archiver, [b"010126.LOG", b"010226.LOG"])
                old = harness.raw_entries(archive)
                self.write(b"010226.LOG", b"day two, longer\r\n")
                result = self.pkzip("-ex", "logs\\JANLOG.ZIP", "logs\\01*.*")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, text_mode(UNCHANGED % b"010126.LOG"
                                                          + UPDATING % b"010226.LOG"))
                self.assertEqual(archived(archive), {b"010126.LOG": b"day one\r\n" * 100,
                                                     b"010226.LOG": b"day two, longer\r\n"})
                self.assertEqual(harness.raw_entries(archive)["010126.LOG"], old["010126.LOG"])
                os.unlink(archive)

        # A self-extractor: a program before the archive, whose offsets zip -A made count from
        # the file's start.
        subprocess.run(["zip", "-q", "-9", "plain.zip", "010126.LOG"], cwd=self.logs, check=True)
        plain = os.path.join(self.logs, b"plain.zip")
        self.write(b"JANLOG.ZIP", b"MZ a self-extractor\r\n" * 64 + harness.read_bytes(plain))
        os.unlink(plain)
        subprocess.run(["zip", "-qA", "JANLOG.ZIP"], cwd=self.logs, check=True)
        before = harness.read_bytes(archive)
        result = self.pkzip("-ex", "logs\\JANLOG.ZIP", "logs\\01*.*")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, text_mode(DATA_BEFORE_ARCHIVE % b"logs\\JANLOG.ZIP"))
        self.assertEqual(harness.read_bytes(archive), before)
        self.assertEqual(self.files(), [b".JANLOG.ZIP.lock", b"010126.LOG", b"010226.LOG",
                                        b"JANLOG.ZIP"])

    def test_off_a_console_names_keep_their_letters_and_show_control_characters_as_marks(self):
        # A C1 control character and a letter beyond ASCII, both allowed in a Windows name; the
        # lines are the names' UTF-8 bytes, the control character "?" as on a console, so that no
        # name makes a line of its own.
        names = sorted(["01\u009b31m.LOG".encode(), "01café.LOG".encode()])
        for name in names:
            self.write(name, b"day log")
        pattern = "logs\\02\u009b*.*"
        result = self.pkzip("-ex", "logs\\JANLOG.ZIP", "logs\\01*.*", pattern)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, text_mode(b"".join(
            ADDING % name.replace("\u009b".encode(), b"?") for name in names)))
        self.assertEqual(result.stderr, text_mode(NAME_NOT_MATCHED % b"logs\\02?*.*"))

    def test_a_name_not_matched_is_reported_and_the_rest_archived(self):
        self.write(b"010126.LOG", b"day one")
        result = self.pkzip("-ex", "logs\\JANLOG.ZIP", "logs\\01*.*", "logs\\02*.*")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout, text_mode(ADDING % b"010126.LOG"))
        self.assertEqual(result.stderr, text_mode(NAME_NOT_MATCHED % b"logs\\02*.*"))
        self.assertEqual(archived(os.path.join(self.logs, b"JANLOG.ZIP")),
                         {b"010126.LOG": b"day one"})

    def test_a_directory_that_cannot_be_read_stops_it_with_nothing_written(self):
        self.write(b"010126.LOG", b"day one")
        cases = [
            (["logs\\JANLOG.ZIP", "logs\\01*.*", "logs\\nowhere\\01*.*"],
             CANNOT_READ % (b"logs\\JANLOG.ZIP", b"logs\\nowhere\\", b"No such file or directory")),
            (["nowhere\\JANLOG.ZIP", "logs\\01*.*"],
             CANNOT_READ % (b"nowhere\\JANLOG.ZIP", b"nowhere\\", b"No such file or directory")),
        ]
        for args, said in cases:
            with self.subTest(args=args):
                result = self.pkzip("-ex", *args)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr, text_mode(said))
                self.assertEqual(self.files(), [b"010126.LOG"])

    def test_an_archive_with_the_read_only_attribute_is_not_replaced(self):
        self.write(b"010126.LOG", b"day one")
        self.assertEqual(self.pkzip("-ex", "logs\\JANLOG.ZIP", "logs\\01*.*").returncode, 0)
        self.write(b"010226.LOG", b"day two")
        archive = os.path.join(self.logs, b"JANLOG.ZIP")
        self.attrib("+r", b"JANLOG.ZIP")
        before = (harness.read_bytes(archive), os.stat(archive).st_mode, self.files())
        result = self.pkzip("-ex", "logs\\JANLOG.ZIP", "logs\\01*.*")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr, text_mode(READ_ONLY % b"logs\\JANLOG.ZIP"))
        self.assertEqual((harness.read_bytes(archive), os.stat(archive).st_mode, self.files()),
                         before)
        # Writable again, it is updated.
        self.attrib("-r", b"JANLOG.ZIP")
        self.assertEqual(self.pkzip("-ex", "logs\\JANLOG.ZIP", "logs\\01*.*").returncode, 0)
        self.assertEqual(archived(archive), {b"010126.LOG": b"day one", b"010226.LOG": b"day two"})

    def test_names_are_utf8_on_the_command_line_and_in_the_archive(self):
        os.rename(self.logs, os.path.join(self.cwd, "jä logs".encode()))
        self.logs = os.path.join(self.cwd, "jä logs".encode())
        self.write("01jä.LOG".encode(), b"day one")
        result = self.pkzip("-ex", "jä logs\\JÄNLOG.ZIP", "jä logs\\01*.*")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, text_mode(ADDING % "01jä.LOG".encode()))
        self.assertEqual(archived(os.path.join(self.logs, "JÄNLOG.ZIP".encode())),
                         {"01jä.LOG".encode(): b"day one"})

    def test_members_get_the_mode_that_their_read_only_attribute_gives(self):
        self.write(b"010126.LOG", b"day one")
        self.write(b"010226.LOG", b"day two")
        self.attrib("+r", "010226.LOG")
        self.assertEqual(self.pkzip("-ex", "logs\\JANLOG.ZIP", "logs\\01*.*").returncode, 0)
        with zipfile.ZipFile(os.fsdecode(os.path.join(self.logs, b"JANLOG.ZIP"))) as z:
            self.assertEqual({i.filename: i.external_attr >> 16 for i in z.infolist()},
                             {"010126.LOG": 0o100644, "010226.LOG": 0o100444})
        # Made writable, or read-only, an unchanged member gives its entry its mode.
        self.attrib("-r", "010226.LOG")
        self.attrib("+r", "010126.LOG")
        result = self.pkzip("-ex", "logs\\JANLOG.ZIP", "logs\\01*.*")
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, text_mode(UPDATING % b"010126.LOG" + UPDATING % b"010226.LOG"), b""))
        with zipfile.ZipFile(os.fsdecode(os.path.join(self.logs, b"JANLOG.ZIP"))) as z:
            self.assertEqual({i.filename: (i.external_attr >> 16, z.read(i))
                              for i in z.infolist()},
                             {"010126.LOG": (0o100444, b"day one"),
                              "010226.LOG": (0o100644, b"day two")})

    def test_a_member_that_cannot_be_read_is_left_out_and_the_others_go_in(self):
        self.write(b"010126.LOG", b"day one")
        self.write(b"010226.LOG", b"day two")
        self.assertEqual(self.pkzip("-ex", "logs\\JANLOG.ZIP", "logs\\01*.*").returncode, 0)
        self.write(b"010226.LOG", b"day two, longer")
        self.write(b"010326.LOG", b"day three")
        # Another program holds it open without sharing it.
        holder = self.hold("open", "010226.LOG")
        result = self.pkzip("-ex", "logs\\JANLOG.ZIP", "logs\\01*.*")
        self.release(holder)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (2, text_mode(UNCHANGED % b"010126.LOG" + ADDING % b"010326.LOG"),
                          text_mode(MEMBER_LEFT_OUT % (b"logs\\JANLOG.ZIP", b"logs\\010226.LOG",
                                                       b"Permission denied"))))
        self.assertEqual(archived(os.path.join(self.logs, b"JANLOG.ZIP")),
                         {b"010126.LOG": b"day one", b"010226.LOG": b"day two",
                          b"010326.LOG": b"day three"})
        self.assertEqual(self.files(), [b".JANLOG.ZIP.lock", b"010126.LOG", b"010226.LOG",
                                        b"010326.LOG", b"JANLOG.ZIP"])

    def test_runs_take_turns_on_a_lock_file_and_put_nothing_at_the_name_until_done(self):
        self.write(b"010126.LOG", b"day one")
        first = self.hold("lock", ".JANLOG.ZIP.lock")
        run = self.pkzip("-ex", "logs\\JANLOG.ZIP", "logs\\01*.*", wait=False)
        self.assert_waiting(run)
        self.assertEqual(self.files(), [b".JANLOG.ZIP.lock", b"010126.LOG"])
        # The lock file is replaced while the run waits: it must lock the new one, which another
        # holder has, instead of going on under a lock that locks nobody out.
        second = self.hold("lock", "new.lock")
        os.rename(os.path.join(self.logs, b"new.lock"), os.path.join(self.logs, b".JANLOG.ZIP.lock"))
        self.release(first)
        self.assert_waiting(run)
        self.assertEqual(self.files(), [b".JANLOG.ZIP.lock", b"010126.LOG"])
        self.release(second)
        out, err = run.communicate(timeout=120)
        self.assertEqual((run.returncode, err), (0, b""))
        self.assertEqual(out, text_mode(ADDING % b"010126.LOG"))
        self.assertEqual(archived(os.path.join(self.logs, b"JANLOG.ZIP")),
                         {b"010126.LOG": b"day one"})
        self.assertEqual(self.files(), [b".JANLOG.ZIP.lock", b"010126.LOG", b"JANLOG.ZIP"])

    def test_only_the_leftovers_of_runs_that_ended_are_removed(self):
        self.write(b"010126.LOG", b"day one")
        self.write(b".JANLOG.ZIP.pkzip-a1B2c3", b"a copy of a killed run")
        self.write(b".JANLOG.ZIP.pkzip-Z9y8x7", b"a copy of another")
        # The sysop's own files, what earlier versions left (deleted by hand after an upgrade), a
        # live run's copy and another archive's copy are none of this run's business.
        others = [b".JANLOG.ZIP.backup", b".JANLOG.ZIP.2026-1", b".JANLOG.ZIP.a1B2c3",
                  b".JANLOG.ZIP.a1B2c3.x9Y8z7", b".JANLOG.ZIP.pkzip-in0use",
                  b".JANLOG.ZIP.pkzip-in_use", b".OTHER.ZIP.pkzip-a1B2c3"]
        for name in others:
            self.write(name, b"partial archive")
        # A run still at work holds its copy open.
        live = self.hold("open", ".JANLOG.ZIP.pkzip-in0use")
        result = self.pkzip("-ex", "logs\\JANLOG.ZIP", "logs\\01*.*")
        self.release(live)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.files(), sorted(others + [b".JANLOG.ZIP.lock", b"010126.LOG",
                                                        b"JANLOG.ZIP"]))

    def test_two_runs_on_one_archive_keep_each_others_entries(self):
        # Day logs big enough that the runs overlap: each packs its own while the other waits.
        archive = os.path.join(self.logs, b"JANLOG.ZIP")
        expected = {}
        for round in range(3):
            with self.subTest(round=round):
                for who in b"AB":
                    name = b"01%c%d.LOG" % (who, round)
                    expected[name] = os.urandom(4 << 20)
                    self.write(name, expected[name])
                runs = [self.pkzip("-ex", "logs\\JANLOG.ZIP", "logs\\01%s%d.*" % (who, round),
                                   wait=False) for who in "AB"]
                for run in runs:
                    err = run.communicate(timeout=120)[1]
                    self.assertEqual((run.returncode, err), (0, b""))
                self.assertEqual(archived(archive), expected)


class our_archiver(windows_case):
    """Option z with our own pkzip.exe beside tevrask.exe, as the release unpacks them."""

    def test_the_months_are_archived_and_then_their_day_logs_deleted(self):
        bin_directory = os.path.join(self.cwd, b"bin")
        with zipfile.ZipFile(harness.given.release) as release:
            self.assertEqual(sorted(release.namelist()),
                             ["LICENSE.txt", "README.txt", "pkzip.exe", "tevrask.exe"])
            release.extractall(os.fsdecode(bin_directory))
        self.make_logs(DECEMBER[:3] + JANUARY[:2])
        contents = {name: harness.read_bytes(os.path.join(self.logs, name))
                    for name in self.files()}
        program = os.path.join(bin_directory, b"tevrask.exe")
        result = self.run_tevrask(program, "/dlz", "logs", "1", program=harness.given.wine,
                                  env=ENVIRONMENT, timeout=120)
        pruned = DECEMBER[:3] + JANUARY[:1]
        # pkzip.exe's reports went to NUL.
        self.assertEqual(result.stdout, b"")
        self.assert_run(result, 0, pruning(pruned), 4, 1, months={1, 12})
        for month, prefix in ((1, b"01"), (12, b"12")):
            archive = os.path.join(self.logs, harness.zipfile_name(month))
            self.assertEqual(archived(archive), {name: content for name, content in contents.items()
                                                 if name.startswith(prefix)})
        self.assertEqual(self.files(), [b".DECLOG.ZIP.lock", b".JANLOG.ZIP.lock"]
                         + with_lol(JANUARY[1:2]) + [b"DECLOG.ZIP", b"JANLOG.ZIP"])

    def test_a_damaged_archived_copy_keeps_its_day_log(self):
        program = self.released_tevrask()
        self.make_logs(JANUARY[:4])
        self.assertEqual(self.run_tevrask(program, "/z", "logs", "65535", program=harness.given.wine,
                                          env=ENVIRONMENT, timeout=120).status, 0)
        harness.damage_entry(os.path.join(self.logs, b"JANLOG.ZIP"), "010126.LOG")
        before = self.snapshot()
        result = self.run_tevrask(program, "/dlz", "logs", "2", program=harness.given.wine,
                                  env=ENVIRONMENT, timeout=120)
        reports = NOT_INTACT % (b"010126.LOG", b"JANLOG.ZIP") + pruning(JANUARY[1:2])
        self.assert_run(result, 2, reports, 1, 3, months={1})
        self.assert_nothing_lost(harness.day_files(before))
        self.assertEqual(self.files(), [b".JANLOG.ZIP.lock"] + with_lol([JANUARY[0]] + JANUARY[2:4])
                         + [b"JANLOG.ZIP"])


    def test_an_archive_that_cannot_be_flushed_keeps_its_files(self):
        # Another program reads the archive, letting nobody write it meanwhile; Windows flushes a
        # file only through a handle that may write, which the archive then refuses. pkzip.exe
        # finds nothing new and leaves the archive as it is.
        program = self.released_tevrask()
        self.make_logs(JANUARY[:3])
        self.assertEqual(self.run_tevrask(program, "/z", "logs", "65535", program=harness.given.wine,
                                          env=ENVIRONMENT, timeout=120).status, 0)
        before = self.snapshot()
        self.hold("read", b"JANLOG.ZIP")
        result = self.run_tevrask(program, "/dlz", "logs", "1", program=harness.given.wine,
                                  env=ENVIRONMENT, timeout=120)
        reports = b"".join(KEPT_UNFLUSHED % (name, b"JANLOG.ZIP", b"Permission denied")
                           for name in JANUARY[:2])
        self.assert_run(result, 2, reports, 0, 3, months={1})
        self.assertEqual(self.snapshot(), before)
class read_back(both_systems.read_back, released_case):
    """The read-back, as on Linux, with our own pkzip.exe beside tevrask.exe, as the release
    unpacks them."""


class release_readme(unittest.TestCase):
    """The release's README.txt, which a sysop reads in Notepad: plain text with Windows line
    ends, made from the one source of the repository, about the Windows programs alone."""

    def test_it_is_the_sysops_document_in_plain_text(self):
        with zipfile.ZipFile(harness.given.release) as release:
            readme = release.read("README.txt")
        source = os.path.join(os.path.dirname(__file__), "..", "docs", "README-windows.txt")
        self.assertEqual(readme, harness.read_bytes(source).replace(b"\n", b"\r\n"))
        apart = readme.replace(b"\r\n", b"")
        self.assertEqual((apart.count(b"\r"), apart.count(b"\n")), (0, 0), "not CR LF")
        self.assertTrue(readme.endswith(b"\r\n"))
        self.assertIn(b"tevrask.exe", readme)
        # ASCII, so that every editor of every code page shows it as it is.
        lines = readme.decode("ascii").split("\r\n")
        # Markdown's headings, code, links and tables, and what belongs to Linux's packages.
        unwanted = [("a heading", re.compile(r"^#")), ("code", re.compile("`")),
                    ("a link", re.compile(r"\]\(")), ("a table", re.compile(r"\|-{3}")),
                    ("Linux's packaging", re.compile(r"\b(apt|dpkg|systemd|cron)\b|tools/",
                                                     re.IGNORECASE))]
        for what, pattern in unwanted:
            with self.subTest(what=what):
                self.assertEqual([line for line in lines if pattern.search(line)], [])


class scheduled_task(released_case):
    """The scheduled task of the release's README.txt, its command line run by Wine's cmd as the
    Task Scheduler runs it, in another folder than the board's (C:\\Windows\\System32 there)."""

    def task_command(self):
        """The words of the README's task, for tevrask.exe of the release and the test's folder
        as the board's data folder."""
        source = os.path.join(os.path.dirname(__file__), "..", "docs", "README-windows.txt")
        (line,) = [line for line in harness.read_bytes(source).decode().splitlines()
                   if line.startswith("  schtasks /create ")]
        command = re.search(r' /tr "([^"]*)"$', line)[1]
        command = command.replace("C:\\sbbs\\exec\\tevrask.exe",
                                  os.fsdecode(windows_path(self.program)))
        return command.replace("C:\\sbbs\\data", os.fsdecode(windows_path(self.cwd))).split(" ")

    def test_it_keeps_the_activity_log_in_the_data_folder_and_ends_with_tevrask_s_status(self):
        self.make_logs(TWENTY)
        oldest = DECEMBER[0]
        self.make_read_only(os.path.join(self.logs, oldest))
        started_in = tempfile.mkdtemp(prefix="tevrask-task-")
        self.addCleanup(shutil.rmtree, started_in)
        completed = subprocess.run([harness.given.wine, *self.task_command()], cwd=started_in,
                                   env=ENVIRONMENT, capture_output=True, timeout=120)
        self.assertEqual(completed.returncode, 2, completed.stderr)
        self.assertEqual(os.listdir(started_in), [])
        self.assertTrue(self.activity_log().endswith(harness.log_summary(5, 15)),
                        self.activity_log()[-200:])
        self.assertIn(oldest, self.files())


class activity_log(both_systems.activity_log, windows_case):
    """The activity log, as on Linux but for the kinds of file that only Linux has."""


class overlapping_runs(windows_case):
    def test_a_run_waits_until_the_other_has_ended(self):
        first = self.start_blocked()
        second = self.run_program("logs", "1", wait=False)
        self.assert_waiting(second)
        rest = first.communicate(timeout=120)[1]
        self.assertEqual(first.returncode, 0)
        self.assertTrue(rest.endswith(plain(summary(len(MANY) - 1, 1))))
        out, console = second.communicate(timeout=120)
        self.assertEqual(second.returncode, 0)
        self.assertTrue(console.endswith(plain(summary(0, 1))), console[-200:])
        self.assertEqual(self.files(), [MANY[-1]])

    def test_a_killed_run_gives_up_its_turn(self):
        first = self.start_blocked()
        second = self.run_program("logs", "1", wait=False)
        self.assert_waiting(second)
        first.kill()
        first.wait(timeout=60)
        first.stderr.close()
        out, console = second.communicate(timeout=120)
        self.assertEqual(second.returncode, 0)
        # What the killed run had not deleted, the second one does.
        kept_one = (harness.pattern(plain(REMOVED_DAYS), rb"\d+", b"1"),
                    harness.pattern(plain(REMOVED_NO_DAYS), b"1"))
        self.assertRegex(console, rb"(?:%s|%s)\Z" % kept_one)
        self.assertEqual(self.files(), [MANY[-1]])

    def test_a_turn_that_cannot_be_taken_stops_the_run_before_anything_is_touched(self):
        # An event at the name of the turn's mutex: the mutex cannot be made there.
        self.make_logs(TWENTY)
        before = self.snapshot()
        self.hold("turn", ".")
        result = self.run_program("/dlz", "logs", "14")
        self.assertEqual(result.status, 1)
        self.assertEqual(result.stdout, text_mode(plain(DIRECTORY_NOT_LOCKED
                                                        % (b"logs", b"Input/output error"))))
        self.assert_console(result, BANNER)
        self.assertEqual(self.snapshot(), before)
        self.assertFalse(self.has_activity_log())


class console(windows_case):
    def run_on_console(self, *args, command=None):
        """Runs tevrask.exe with `args`, or Wine's `command`, on a pseudo-terminal, where
        Wine gives it a console; returns its exit status, the screen a person is left with (as
        pyte's screen) and the bytes the terminal received."""
        pid, fd = pty.fork()
        if pid == 0:
            try:
                os.chdir(self.cwd)
                os.execve(harness.given.wine,
                          [harness.given.wine, *(command or [harness.TEVRASK, *args])],
                          {**ENVIRONMENT, "TERM": "xterm"})
            finally:
                os._exit(127)
        # Wine's services, when a run starts them, keep the terminal open after the run: it is
        # read until the run has ended and its console's renderer has been quiet for a while.
        out, status, quiet = b"", None, 0
        while quiet < 5:
            ready, _, _ = select.select([fd], [], [], 0.1)
            chunk = b""
            if ready:
                try:
                    chunk = os.read(fd, 4096)
                except OSError:  # the terminal closed
                    chunk = b""
                    quiet = 5
            out += chunk
            if status is None:
                ended, wait_status = os.waitpid(pid, os.WNOHANG)
                status = wait_status if ended else None
            elif not chunk:
                quiet += 1
        os.close(fd)
        if status is None:
            _, status = os.waitpid(pid, 0)
        screen = pyte.Screen(80, 25)
        pyte.ByteStream(screen).feed(out)
        return os.waitstatus_to_exitcode(status), screen, out

    def test_a_run_on_the_console_shows_each_line_in_its_colour(self):
        self.make_logs(JANUARY[:4])
        status, screen, out = self.run_on_console("/d", "logs", "2")
        self.assertEqual(status, 0)
        lines = [line.rstrip() for line in screen.display]
        want = screen_lines(BANNER + pruning(JANUARY[:2]) + summary(2, 2))
        self.assertEqual(lines[:len(want)], want)
        self.assertEqual(lines[len(want):], [""] * (25 - len(want)))
        colour = {row: screen.buffer[row][0] for row in (0, 1, 3, 8)}
        self.assertEqual((colour[0].fg, colour[0].bold), ("blue", True))  # light blue
        self.assertEqual(screen.buffer[0][16].fg, "red")
        self.assertEqual((colour[1].fg, colour[1].bold), ("green", True))  # light green
        self.assertEqual((colour[3].fg, colour[3].bold), ("white", True))
        self.assertEqual((colour[8].fg, colour[8].bold), ("green", True))
        # The status lines blink, each in a write of its own between the blink's sequences.
        self.assertIn(b"\x1b[5m", out)

    def test_the_console_is_left_in_its_own_colours(self):
        # What the next program writes on the console, here cmd's echo, is in the console's own
        # colours.
        exe = windows_path(harness.TEVRASK)
        for args in (["/d", "logs", "2"], ["logs"], ["/?"], ["/x"]):
            with self.subTest(args=args):
                self.make_logs(JANUARY[:3])
                command = [b"cmd", b"/c", exe, *(arg.encode() for arg in args), b"&", b"echo",
                           b"after"]
                _, screen, out = self.run_on_console(command=command)
                row = [line.rstrip() for line in screen.display].index("after")
                self.assertEqual(screen.buffer[row][0].fg, "default", out[-300:])
                self.assertFalse(screen.buffer[row][0].bold)
                self.assertGreaterEqual(out.rfind(b"\x1b[25m"), out.rfind(b"\x1b[5m"))

    def test_usage_errors_come_after_the_usage_text(self):
        status, screen, _ = self.run_on_console("logs")
        self.assertEqual(status, 1)
        lines = [line.rstrip() for line in screen.display]
        usage = USAGE.decode().split("\n")
        self.assertEqual(lines[3:3 + len(usage) - 1], usage[:-1])
        self.assertEqual(lines[3 + len(usage) - 1], screen_lines(NO_COUNT)[0])

    def test_names_cannot_drive_the_console(self):
        # Windows names hold no C0 control; a C1 control (CSI) and DEL they may.
        self.make_logs(["01\u009b2J.LOG".encode(), b"01\x7fdel.LOG", b"12zz.LOG"])
        status, screen, _ = self.run_on_console("/d", "logs", "1")
        self.assertEqual(status, 0)
        lines = [line.rstrip() for line in screen.display]
        self.assertEqual(lines[3:7], screen_lines(pruning([b"01?del.LOG", b"01?2J.LOG"])))
        self.assertEqual(self.files(), [b"12zz.LOG", b"12zz.LOL"])


if __name__ == "__main__":
    harness.main("--tevrask", "--pkzip", "--wine", "--stand-in-pkzip", "--hold-file",
                 "--release")
