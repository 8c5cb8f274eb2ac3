#!/usr/bin/env python3
"""End-to-end tests: run the built tevrask in temporary directories and compare exact bytes of
its standard output, its console (standard error), the activity log and the files left."""

import datetime
import os
import pwd
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import unittest

import both_systems
import harness
from harness import (BANNER, BANNER_UTF8, DECEMBER, DIRECTORY_NOT_OPENED, DIRECTORY_NOT_READ, HINT,
                     INVENTORY, JANUARY, LEFT_NOT_PLAIN_FILE, LEFT_READ_ONLY, LOG_BANNER,
                     LOG_NOT_OPENED, LOG_NOT_WRITTEN,
                     LOG_REFUSED_LINK, LOG_REFUSED_NOT_PLAIN, LOG_REFUSED_SEVERAL_NAMES,
                     LOGFILE_NOT_REMOVED, LOGON_LIST_NOT_REMOVED, NO_COUNT, NO_DIRECTORY,
                     OUT_OF_MEMORY, REMOVED_LOGFILE, REMOVED_LOGON_LIST, RETRIEVING, TWENTY,
                     UNKNOWN, USAGE, ZIPFILE_UPDATED, as_log, log_summary, lol, plain, pruning,
                     removed_report, summary, tevrask_case, words)


class retention(both_systems.retention, tevrask_case):
    UNDELETABLE = LEFT_NOT_PLAIN_FILE

    def make_undeletable(self, name):
        # A symbolic link, which is never deleted; the file it points at stays as it was.
        outside = os.path.join(self.cwd, b"outside")
        with open(outside, "wb") as f:
            f.write(b"not a log")
        os.unlink(os.path.join(self.logs, name))
        os.symlink(outside, os.path.join(self.logs, name))
        return {outside: b"not a log"}

    def make_uncounted(self):
        # Links, one to a file elsewhere and one to nothing, and a FIFO.
        outside = os.path.join(self.cwd, b"target.LOG")
        with open(outside, "wb") as f:
            f.write(b"outside")
        os.symlink(outside, os.path.join(self.logs, b"010101.LOG"))
        os.symlink(b"nowhere", os.path.join(self.logs, b"010102.LOG"))
        os.mkfifo(os.path.join(self.logs, b"010103.LOG"))
        return {outside: b"outside"}

    def test_nothing_is_deleted_when_the_count_covers_every_day_log(self):
        for count in ("20", "21", "65535"):
            with self.subTest(count=count):
                self.make_logs(TWENTY)
                before = self.files()
                result = self.run_tevrask("-dl", "logs", count)
                self.assertEqual(result.status, 0)
                self.assert_console(result, BANNER + INVENTORY + summary(0, 20))
                self.assertEqual(self.files(), before)
        self.assertEqual(self.activity_log(),
                         3 * (LOG_BANNER + log_summary(0, 20)))

    def test_logon_list_files_stay_without_option_d(self):
        self.make_logs(TWENTY)
        result = self.run_tevrask("logs", "18")
        self.assertEqual(result.status, 0)
        self.assert_console(result, BANNER + INVENTORY + REMOVED_LOGFILE % b"122025.LOG"
                            + REMOVED_LOGFILE % b"122125.LOG" + summary(2, 18))
        self.assertEqual(self.files(), sorted(TWENTY[2:] + [lol(name) for name in TWENTY]))
        self.assertFalse(self.has_activity_log())

    def test_a_run_where_every_deletion_fails_says_it_removed_none(self):
        self.make_logs(JANUARY[:3], with_lol=False)
        for name in JANUARY[:3]:
            os.chmod(os.path.join(self.logs, name), 0o444)
        result = self.run_tevrask("logs", "1")
        self.assertEqual(result.status, 2)
        self.assert_console(result, BANNER + INVENTORY
                            + LOGFILE_NOT_REMOVED % (b"010126.LOG", LEFT_READ_ONLY)
                            + LOGFILE_NOT_REMOVED % (b"010226.LOG", LEFT_READ_ONLY) + summary(0, 3))

    def test_undated_names_go_last_in_byte_order(self):
        names = [b"010126.log", b"010126.LOG", b"123199.LOG", b"12.LOG", b"01xx.LOG"]
        self.make_logs(names)
        result = self.run_tevrask("-d", "logs", "1")
        pruned = [b"123199.LOG", b"010126.LOG", b"010126.log", b"01xx.LOG"]
        self.assert_console(result, BANNER + INVENTORY
                            + pruning(pruned) + summary(4, 1))
        self.assertEqual(self.files(), [b"12.LOG", b"12.LOL"])

    def test_only_names_that_begin_with_a_month_are_day_logs(self):
        # A board that runs its web, FTP and mail servers keeps their logs beside the day logs;
        # none of them is a day log, with or without archives.
        day_logs = [b"12%02d26.LOG" % day for day in range(1, 21)]
        servers = ([b"http-2026-12-%02d.log" % day for day in range(1, 21)]
                   + [b"FS12%02d26.LOG" % day for day in range(1, 21)]
                   + [b"MS12%02d26.LOG" % day for day in range(1, 21)]
                   + [b"MAIN.LOG", b"0.LOG", b"00.LOG", b"1.LOG", b"1301.LOG", b"13xx.LOG",
                      b"991231.LOG", b"001226.LOG", b"zz.LOG"])
        for options in ("-d", "-dz"):
            with self.subTest(options=options):
                self.make_logs(day_logs)
                for name in servers:
                    self.write(name, b"server log " + name)
                before = self.snapshot()
                result = self.run_tevrask(options, "logs", "14")
                self.assertEqual(result.status, 0, result.console)
                self.assertEqual(result.console.count(words(REMOVED_LOGFILE)), 6)
                self.assertTrue(result.console.endswith(plain(
                    pruning(day_logs[:6]) + summary(6, 14))))
                gone = day_logs[:6] + [lol(n) for n in day_logs[:6]]
                archives = [b".DECLOG.ZIP.lock", b"DECLOG.ZIP"] if options == "-dz" else []
                self.assertEqual(self.files(),
                                 sorted([n for n in before if n not in gone] + archives))
                self.assert_nothing_lost(before, deleted=gone if options == "-d" else ())

    def test_running_out_of_descriptors_is_said_not_taken_for_an_empty_directory(self):
        # 0, 1 and 2 are open; the log directory takes 3, the activity log 4, a search one more.
        unreadable = DIRECTORY_NOT_READ % (b"logs", b"Too many open files")
        cases = [
            (["-dl"], 5, b"", RETRIEVING + unreadable, LOG_BANNER + as_log(unreadable)),
            (["-d"], 4, b"", RETRIEVING + unreadable, None),
            (["-dlz"], 4, plain(LOG_NOT_OPENED % b"Too many open files"), b"", None),
        ]
        self.make_logs(TWENTY)
        before = self.files()
        for options, limit, stdout, console, log in cases:
            with self.subTest(options=options, limit=limit):
                def limited():
                    resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))

                # The leak checker of a sanitizer build needs descriptors of its own at the end.
                env = {"LC_ALL": "C", "ASAN_OPTIONS": "detect_leaks=0"}
                result = self.run_tevrask(*options, b"logs", b"14", env=env, preexec_fn=limited)
                self.assertEqual(result.status, 1)
                self.assertEqual(result.stdout, stdout)
                self.assertEqual(result.console, plain(BANNER + console))
                self.assertEqual(self.files(), before)
                if log is None:
                    self.assertFalse(self.has_activity_log())
                else:
                    self.assertEqual(self.activity_log(), log)
                    os.unlink(os.path.join(self.cwd, b"TEVRASK.LOG"))

    def test_the_other_system_s_options_get_a_hint(self):
        for directory in ("/dlz", "/d/l/z", "/?", "/DL"):
            with self.subTest(directory=directory):
                result = self.run_tevrask(directory, "logs", "14")
                self.assertEqual(result.status, 1)
                self.assertEqual(result.stdout, plain(DIRECTORY_NOT_OPENED % (
                    directory.encode(), b"No such file or directory")) + HINT)
        result = self.run_tevrask("/nonexistent", "14")
        self.assertEqual(result.stdout, plain(DIRECTORY_NOT_OPENED
                                              % (b"/nonexistent", b"No such file or directory")))

    def test_an_empty_log_directory_is_a_quiet_night(self):
        result = self.run_tevrask("-dl", "logs", "14")
        self.assertEqual(result.status, 0)
        self.assertEqual(result.stdout, b"")
        self.assert_console(result, BANNER + INVENTORY + summary(0, 0))
        self.assertEqual(self.activity_log(), LOG_BANNER + log_summary(0, 0))

    def test_long_directory_paths_are_neither_cut_nor_refused(self):
        relative = self.make_deep_logs()
        for directory in (relative, os.path.abspath(self.logs) + b"/"):
            with self.subTest(directory=directory):
                result = self.run_tevrask("-dl", directory, "2")
                self.assertEqual(result.status, 0)
                self.assertEqual(self.files()[:2], [b"010226.LOG", b"010226.LOL"])
        self.assert_console(result, BANNER + INVENTORY + summary(0, 2))
        self.assertIn(as_log(REMOVED_LOGFILE % b"010126.LOG"), self.activity_log())


class scale(tevrask_case):
    def test_a_hundred_thousand_day_logs(self):
        # Every day of the hundred years that two-digit years stand for, 1969 to 2068, and as
        # many undated names again, which sort after them.
        day = datetime.date(1969, 1, 1)
        dated = []
        while day.year <= 2068:
            dated.append(day.strftime("%m%d%y").encode() + b".LOG")
            day += datetime.timedelta(days=1)
        undated = [b"%02d%06d.LOG" % (n % 12 + 1, n) for n in range(100000 - len(dated))]
        fd = os.open(self.logs, os.O_RDONLY)
        for name in dated + undated:
            for file_name in (name, lol(name)):
                os.close(os.open(file_name, os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=fd))
        os.close(fd)

        keep = 65000
        result = self.run_tevrask("-dl", "logs", str(keep))
        pruned = dated[:100000 - keep]
        self.assertEqual(result.status, 0)
        self.assert_console(result, BANNER + INVENTORY
                            + pruning(pruned)
                            + summary(len(pruned), keep))
        kept = dated[len(pruned):] + undated
        self.assertEqual(set(self.files()), set(kept + [lol(n) for n in kept]))


@harness.native_only("under qemu-user the address space limited is qemu's, which lays out the "
                     "program's memory its own way")
class memory(tevrask_case):
    def run_limited(self, limit, *args):
        def limited():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        return self.run_tevrask(*args, env={"LC_ALL": "C"}, preexec_fn=limited)

    def test_memory_too_short_for_the_names_stops_before_anything_is_deleted(self):
        # The least address space a run on an empty directory needs, to the megabyte.
        os.mkdir(os.path.join(self.cwd, b"empty"))
        low, high = 1 << 20, 256 << 20
        if self.run_limited(high, "empty", "1").status != 0:
            self.skipTest("tevrask does not start with its address space limited "
                          "(a sanitizer build)")
        while high - low > 1 << 20:
            middle = (low + high) // 2
            if self.run_limited(middle, "empty", "1").status == 0:
                high = middle
            else:
                low = middle
        # Far more names than two megabytes more can hold.
        fd = os.open(self.logs, os.O_RDONLY)
        for n in range(60000):
            name = b"%06d" % n + b"x" * 245 + b".LOG"
            os.close(os.open(name, os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=fd))
        os.close(fd)
        result = self.run_limited(high + (2 << 20), "-dl", "logs", "1")
        self.assertEqual(result.status, 1)
        self.assertEqual(result.stdout, plain(OUT_OF_MEMORY))
        self.assert_console(result, BANNER + RETRIEVING)
        self.assertEqual(len(self.files()), 60000)
        self.assertEqual(self.activity_log(), LOG_BANNER)


class command_line(both_systems.command_line, tevrask_case):
    def more_unopenable_directories(self):
        os.symlink(b"loop", os.path.join(self.logs, b"loop"))
        return [("logs/loop", b"Too many levels of symbolic links")]

    def test_stops_before_touching_anything(self):
        cases = [
            ([], USAGE, NO_DIRECTORY),
            (["-dlz"], USAGE, NO_DIRECTORY),
            (["", "  "], USAGE, NO_COUNT),
            (["logs"], USAGE, NO_COUNT),
            (["14", "logs"], USAGE, NO_COUNT),
            (["logs", "0"], USAGE, NO_COUNT),
            (["logs", "abc"], USAGE, NO_COUNT),
            (["logs", "0x10"], USAGE, NO_COUNT),
            (["logs", "65536"], USAGE, NO_COUNT),
            (["logs", "70000"], USAGE, NO_COUNT),
            (["logs", " -5"], USAGE, NO_COUNT),
            (["logs", "14", ""], USAGE, NO_COUNT),
            (["-?"], USAGE, b""),
            (["-d?", "logs", "14"], USAGE, b""),
            (["-l", "logs", "14", "-?"], USAGE, b""),
            (["-5"], UNKNOWN, b""),
            (["-dl", "-x", "logs", "14"], UNKNOWN, b""),
            (["-d/l", "logs", "14"], UNKNOWN, b""),
            (["--", "logs", "14"], UNKNOWN, b""),
            (["logs", "14", "-\xe9"], UNKNOWN, b""),
        ]
        self.assert_usage_stops(cases, BANNER)

    def test_q_anywhere_keeps_a_usage_stop_off_the_console_but_its_error(self):
        cases = [
            (["-xq"], UNKNOWN, b""),
            (["-q", "-?"], USAGE, b""),
            (["-?", "-q"], USAGE, b""),
            (["-x", "-?", "-Q"], UNKNOWN, b""),
            (["-q"], USAGE, NO_DIRECTORY),
            (["-dlq", "logs"], USAGE, NO_COUNT),
        ]
        self.assert_usage_stops(cases, b"")

    def test_a_usage_stop_hints_at_the_other_system_s_options(self):
        hint = HINT
        cases = [
            # As a shell leaves "tevrask /dl \sbbs\data\logs\ 14": one argument for the last two.
            (["/dl", "sbbsdatalogs 14"], USAGE + hint, NO_COUNT),
            (["/dlz"], USAGE + hint, NO_COUNT),
            (["/?"], USAGE + hint, NO_COUNT),
            (["logs", "/dlq"], USAGE + hint, NO_COUNT),
            (["-x", "/dl"], UNKNOWN + hint, b""),
            (["/dl", "-x"], UNKNOWN + hint, b""),
            # No hint where nothing reads as options of the other system, or for a usage asked for.
            (["/sbbs/data/logs"], USAGE, NO_COUNT),
            (["-x", "/logs"], UNKNOWN, b""),
            (["-?", "/dl"], USAGE, b""),
        ]
        self.assert_usage_stops(cases, BANNER)

    def test_equivalent_command_lines_give_the_same_run(self):
        forms = [
            ["-dl", "logs", "14"],
            ["-DL", "logs", "14"],
            ["-d", "-l", "logs", "14"],
            ["logs", "-l", "14", "-d"],
            ["-", "", "logs", "-", "-ld", "20", "+14"],
            ["-dl", "logs", "\t 014abc"],
        ]
        for args in forms:
            with self.subTest(args=args):
                self.make_logs(TWENTY)
                result = self.run_tevrask(*args)
                self.assertEqual(result.status, 0)
                self.assertTrue(result.console.endswith(plain(summary(6, 14))))
                self.assertEqual(len(self.files()), 28)
        self.assertEqual(self.activity_log().count(words(REMOVED_LOGON_LIST)), 6 * len(forms))

    def test_an_absolute_log_directory_is_a_directory_not_an_option(self):
        self.make_logs(TWENTY)
        result = self.run_tevrask("-d", os.fsdecode(self.logs), "14")
        self.assertEqual(result.status, 0)
        self.assertEqual(result.stdout, b"")
        self.assertTrue(result.console.endswith(plain(summary(6, 14))))

    def test_a_copied_executable_runs_on_its_own(self):
        copy = os.path.join(self.cwd, b"bin")
        os.mkdir(copy)
        shutil.copy(harness.TEVRASK, copy)
        self.make_logs(TWENTY)
        result = self.run_tevrask(b"logs", b"19", program=os.path.join(copy, b"tevrask"))
        self.assertEqual(result.status, 0)
        self.assertTrue(result.console.endswith(plain(summary(1, 19))))


class dry_run(both_systems.dry_run, tevrask_case):
    def run_archiving(self, *args):
        # Our pkzip beside tevrask.
        return self.run_tevrask(*args, timeout=120)

    def run_without_archiver(self, *args):
        # A copy of tevrask alone, outside the current directory.
        alone = tempfile.TemporaryDirectory()
        self.addCleanup(alone.cleanup)
        program = shutil.copy(harness.TEVRASK, os.fsencode(alone.name))
        return self.run_tevrask(*args, program=program)


class quiet(both_systems.quiet, tevrask_case):
    def test_standard_output_is_as_without_q(self):
        blocked = os.path.join(self.cwd, b"TEVRASK.LOG")
        os.mkdir(blocked)
        result = self.run_tevrask("-lq", "logs", "14")
        self.assertEqual(result.status, 1)
        self.assertEqual(result.stdout, plain(LOG_NOT_OPENED % LOG_REFUSED_NOT_PLAIN))
        self.assertEqual(result.console, b"")


class standard_output(tevrask_case):
    def test_redirected_the_usage_text_still_comes_out_whole(self):
        with open(os.path.join(self.cwd, b"out"), "wb") as out:
            result = self.run_tevrask(b"-x", env={"LC_ALL": "C"}, stdout=out,
                                      stderr=subprocess.DEVNULL)
        self.assertEqual(result.status, 1)
        with open(os.path.join(self.cwd, b"out"), "rb") as f:
            self.assertEqual(f.read(), UNKNOWN)


class closed_console(tevrask_case):
    def test_a_run_goes_on_when_no_one_reads_its_console(self):
        self.make_logs(TWENTY)
        run = self.run_tevrask(b"-dl", b"logs", b"14", env={"LC_ALL": "C"}, wait=False,
                               stdout=subprocess.DEVNULL)
        run.stderr.close()
        self.assertEqual(run.wait(timeout=60), 0)
        kept = TWENTY[6:]
        self.assertEqual(self.files(), sorted(kept + [lol(name) for name in kept]))
        self.assertTrue(self.activity_log().endswith(
            log_summary(6, 14)))


class activity_log(both_systems.activity_log, tevrask_case):
    def unopenable_logs(self, path, target):
        return {**super().unopenable_logs(path, target),
                "FIFO": (lambda: os.mkfifo(path), LOG_REFUSED_NOT_PLAIN),
                "device": (lambda: os.symlink(b"/dev/null", path), LOG_REFUSED_NOT_PLAIN),
                "dangling symbolic link": (lambda: os.symlink(target, path),
                                           b"No such file or directory")}

    def test_is_created_in_the_current_directory_as_an_ordinary_file_whatever_the_umask(self):
        # A umask that takes the owner's write permission still leaves the run its new log,
        # though the next run finds it read-only.
        self.make_logs(JANUARY[:2])
        path = os.path.join(self.cwd, b"TEVRASK.LOG")
        for mask, mode in ((0o022, 0o644), (0o222, 0o444)):
            with self.subTest(umask=oct(mask)):
                result = self.run_tevrask("-l", "logs", "2", preexec_fn=lambda: os.umask(mask))
                self.assertEqual(result.status, 0)
                self.assertEqual(self.activity_log(),
                                 LOG_BANNER + log_summary(0, 2))
                self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), mode)
                os.unlink(path)

    def test_a_fifo_at_the_log_holds_up_no_run(self):
        # The first run stops at once, so the lock on the log directory is free for the next.
        os.mkfifo(os.path.join(self.cwd, b"TEVRASK.LOG"))
        other = os.path.join(self.cwd, b"other")
        os.mkdir(other)
        self.make_logs(TWENTY)
        first = self.run_tevrask("-dl", "logs", "14")
        self.assertEqual(first.status, 1)
        self.assertEqual(first.stdout, plain(LOG_NOT_OPENED % LOG_REFUSED_NOT_PLAIN))
        second = self.run_tevrask("-dl", self.logs, "14", cwd=other)
        self.assertEqual(second.status, 0)
        self.assertTrue(second.console.endswith(plain(summary(6, 14))))

    def test_a_link_to_a_log_elsewhere_is_followed(self):
        elsewhere = os.path.join(self.cwd, b"elsewhere")
        os.mkdir(elsewhere)
        with open(os.path.join(elsewhere, b"tevrask.log"), "wb") as f:
            f.write(b"old block\r\n")
        os.symlink(b"elsewhere/tevrask.log", os.path.join(self.cwd, b"TEVRASK.LOG"))
        self.make_logs(JANUARY[:2])
        result = self.run_tevrask("-l", "logs", "2")
        self.assertEqual(result.status, 0)
        self.assertTrue(os.path.islink(os.path.join(self.cwd, b"TEVRASK.LOG")))
        self.assertEqual(self.activity_log(), b"old block\r\n" + LOG_BANNER
                         + log_summary(0, 2))

    def test_a_write_that_fails_is_said_once_and_the_run_goes_on(self):
        # A file-size limit cuts the log in the second line of the pruning.
        self.make_logs(TWENTY)
        reports = pruning(DECEMBER[:6])
        whole = LOG_BANNER + as_log(reports)
        limit = len(LOG_BANNER + as_log(REMOVED_LOGFILE % b"122025.LOG")) + 10

        def limited():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        result = self.run_tevrask(b"-dl", b"logs", b"14", env={"LC_ALL": "C"}, preexec_fn=limited)
        error = LOG_NOT_WRITTEN % b"File too large"
        first, second = removed_report(DECEMBER[0])
        self.assertEqual(result.status, 2)
        self.assertEqual(result.console, plain(BANNER + INVENTORY + first + second + error
                                               + reports[len(first + second):] + summary(6, 14)))
        self.assertEqual(self.activity_log(), whole[:limit])
        kept = TWENTY[6:]
        self.assertEqual(self.files(), sorted(kept + [lol(name) for name in kept]))


NOBODY = pwd.getpwnam("nobody")
needs_root = unittest.skipUnless(os.geteuid() == 0, "only root can give a file to nobody")
# A day log whose name is lines of a shell script, for a log that a shell would run.
SCRIPT_NAME = b"01\ntouch PWNED #\n#a.LOG"
REFUSED_LINK = plain(LOG_NOT_OPENED % LOG_REFUSED_LINK)


@needs_root
class activity_log_of_root(tevrask_case):
    """Root runs tevrask in a directory of nobody's, as a sysop does with sudo in the board's data
    directory, and nobody has put at TEVRASK.LOG what would lead root's log into root's own file
    (a stand-in for /root/.bashrc)."""

    def setUp(self):
        super().setUp()
        os.chown(self.cwd, NOBODY.pw_uid, NOBODY.pw_gid)
        self.log = os.path.join(self.cwd, b"TEVRASK.LOG")
        private = os.path.join(self.cwd, b"root")
        os.mkdir(private, 0o700)
        self.roots_file = os.path.join(private, b".bashrc")
        with open(self.roots_file, "wb") as f:
            f.write(b"# root's own\n")
        self.elsewhere = os.path.join(self.cwd, b"elsewhere.log")
        with open(self.elsewhere, "wb") as f:
            f.write(b"old block\r\n")
        self.make_logs([JANUARY[0], SCRIPT_NAME])

    def link(self, target, path, owner):
        os.symlink(target, path)
        os.lchown(path, owner, -1)

    def assert_roots_file_unchanged(self):
        self.assertEqual(harness.read_bytes(self.roots_file), b"# root's own\n")

    def test_only_links_of_root_lead_the_log_elsewhere(self):
        chain = os.path.join(self.cwd, b"chain")
        refused = {
            "a link of nobody's": (lambda: self.link(self.roots_file, self.log, NOBODY.pw_uid),
                                   REFUSED_LINK),
            "root's link to a link of nobody's":
            (lambda: (self.link(self.roots_file, chain, NOBODY.pw_uid),
                      self.link(b"chain", self.log, 0)), REFUSED_LINK),
            "a hard link to root's file": (lambda: os.link(self.roots_file, self.log),
                                           plain(LOG_NOT_OPENED % LOG_REFUSED_SEVERAL_NAMES)),
        }
        before = self.snapshot()
        for kind, (make, line) in refused.items():
            with self.subTest(kind):
                make()
                result = self.run_tevrask(b"-dlz", b"logs", b"1")
                self.assertEqual((result.status, result.stdout), (1, line))
                self.assert_console(result, BANNER)
                self.assert_roots_file_unchanged()
                self.assertEqual(self.snapshot(), before)
                for path in (self.log, chain):
                    if os.path.lexists(path):
                        os.unlink(path)
        # Root's own links are followed, through root's links after them too: the log may live on
        # another disk.
        self.link(self.elsewhere, chain, 0)
        self.link(b"chain", self.log, 0)
        result = self.run_tevrask(b"-dlz", b"logs", b"1")
        self.assertEqual((result.status, result.stdout), (0, b""), result.console)
        log = harness.read_bytes(self.elsewhere)
        self.assertTrue(log.startswith(b"old block\r\n" + LOG_BANNER), log)
        self.assertTrue(log.endswith(log_summary(1, 1)), log)
        self.assertEqual(self.files(), sorted([b"JANLOG.ZIP", b".JANLOG.ZIP.lock", SCRIPT_NAME,
                                               lol(SCRIPT_NAME)]))
        self.assert_roots_file_unchanged()

    def test_a_refused_log_is_never_opened_for_writing(self):
        # A FIFO with a reader would take a writer; a device may act on an open.
        kinds = {
            "a link of nobody's": (lambda: self.link(self.roots_file, self.log, NOBODY.pw_uid),
                                   LOG_REFUSED_LINK),
            "a hard link": (lambda: os.link(self.roots_file, self.log),
                            LOG_REFUSED_SEVERAL_NAMES),
            "a FIFO": (lambda: os.mkfifo(self.log), LOG_REFUSED_NOT_PLAIN),
            "a directory": (lambda: os.mkdir(self.log), LOG_REFUSED_NOT_PLAIN),
            "root's link to a device": (lambda: self.link(b"/dev/null", self.log, 0),
                                        LOG_REFUSED_NOT_PLAIN),
        }
        trace = os.path.join(self.cwd, b"trace")
        for kind, (make, reason) in kinds.items():
            with self.subTest(kind):
                make()
                result = self.run_tevrask(
                    "-o", trace, "-e", "trace=open,openat,openat2", harness.TEVRASK, "-l", "logs",
                    "14", program="strace", env={**harness.ENVIRONMENT, **harness.TRACED})
                self.assertEqual((result.status, result.stdout),
                                 (1, plain(LOG_NOT_OPENED % reason)))
                opens = harness.read_bytes(trace).splitlines()
                self.assertTrue(any(b"TEVRASK.LOG" in line for line in opens), opens)
                self.assertEqual([line for line in opens
                                  if b"O_WRONLY" in line or b"O_RDWR" in line], [])
                if os.path.isdir(self.log) and not os.path.islink(self.log):
                    os.rmdir(self.log)
                else:
                    os.unlink(self.log)
        self.assert_roots_file_unchanged()

    def test_a_link_swapped_between_runs_never_leads_the_log_to_root_s_file(self):
        # Another process puts root's link and nobody's at the name in turn, as fast as it can,
        # each made in full beside it first, while root's runs open the log.
        os.mkdir(os.path.join(self.cwd, b"empty"))
        swapper = subprocess.Popen([sys.executable, "-c", SWAPPER, self.cwd, str(NOBODY.pw_uid),
                                    self.elsewhere, self.roots_file])
        try:
            while not os.path.lexists(self.log):
                self.assertIsNone(swapper.poll())
                os.sched_yield()
            outcomes = []
            for _ in range(RUNS):
                result = self.run_tevrask(b"-l", b"empty", b"1")
                outcomes.append((result.status, result.stdout))
        finally:
            swapper.kill()
            swapper.wait()
        self.assertEqual(sorted(set(outcomes)), [(0, b""), (1, REFUSED_LINK)])
        self.assert_roots_file_unchanged()
        self.assertEqual(harness.read_bytes(self.elsewhere), b"old block\r\n"
                         + outcomes.count((0, b"")) * (LOG_BANNER + log_summary(0, 0)))


# How many runs open the log while its link is swapped.
RUNS = 200
# The swapping process: in DIRECTORY, puts at TEVRASK.LOG root's link to GOOD and UID's link to
# ROOT_S_FILE in turn, until it is killed.
SWAPPER = """
import itertools, os, sys
directory, uid, good, bad = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
os.chdir(directory)
for n in itertools.count():
    os.symlink(bad if n % 2 else good, "swap")
    os.lchown("swap", uid if n % 2 else 0, -1)
    os.rename("swap", "TEVRASK.LOG")
"""


class console(tevrask_case):
    def test_off_a_terminal_the_banner_dot_is_utf8_whatever_the_locale(self):
        self.make_logs(JANUARY[:2])
        for locale in ("C.UTF-8", "C", "POSIX"):
            with self.subTest(locale=locale):
                result = self.run_tevrask("-l", "logs", "2",
                                          env={**harness.ENVIRONMENT, "LC_ALL": locale})
                self.assertEqual(result.console, BANNER_UTF8.replace(b"\r\n", b"\n")
                                 + plain(summary(0, 2)))
        # The activity log keeps the code page's own byte.
        self.assertEqual(self.activity_log(),
                         3 * (LOG_BANNER + log_summary(0, 2)))

    def test_names_are_written_as_the_system_spells_them(self):
        name = b"01\xe9\x1b[2J\r.log"
        self.make_logs([name, b"12ZZ.LOG"])
        result = self.run_tevrask("-dl", "logs", "1",
                                  env={**harness.ENVIRONMENT, "LC_ALL": "C.UTF-8"})
        # Control characters in a name are shown as "?", never carried out; its other bytes
        # are as the system spells them.
        shown = b"01\xe9?[2J?.log"
        self.assertEqual(result.console, plain(BANNER + INVENTORY + pruning([shown])
                                               + summary(1, 1)))
        self.assertEqual(self.files(), [b"12ZZ.LOG", b"12ZZ.LOL"])

    def test_on_the_journal_error_lines_carry_the_error_priority(self):
        # systemd names the stream it connects to the journal in JOURNAL_STREAM; here a file
        # stands for it.
        # Names as the board writes them; a logon list file that is a directory cannot be deleted,
        # and a missing one is no error.
        names = [name.lower() for name in JANUARY[:4]]

        def fixture():
            shutil.rmtree(self.logs)
            os.mkdir(self.logs)
            self.make_logs(names)
            os.chmod(os.path.join(self.logs, names[0]), 0o444)
            os.unlink(os.path.join(self.logs, lol(names[1])))
            os.mkdir(os.path.join(self.logs, lol(names[1])))
            os.unlink(os.path.join(self.logs, lol(names[2])))

        def run(args, names_stream):
            with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
                st = os.fstat((out if names_stream == "stdout" else err).fileno())
                env = {"LC_ALL": "C", "JOURNAL_STREAM": "%d:%d" % (st.st_dev, st.st_ino)}
                self.run_tevrask(*args, env=env, stdout=out, stderr=err)
                out.seek(0)
                err.seek(0)
                return out.read(), err.read()

        lines = [(b"<3>", LOGFILE_NOT_REMOVED % (names[0], LEFT_READ_ONLY)),
                 (b"", REMOVED_LOGON_LIST % (names[0], b"lol")),
                 (b"", REMOVED_LOGFILE % names[1]),
                 (b"<3>", LOGON_LIST_NOT_REMOVED % (names[1], b"lol", LEFT_NOT_PLAIN_FILE)),
                 (b"", REMOVED_LOGFILE % names[2]),
                 (b"", summary(2, 2))]
        console = plain(b"".join(line for _, line in lines))
        fixture()
        _, journal = run(["-d", "logs", "1"], "stderr")
        self.assertEqual(journal, plain(BANNER) + b"".join(priority + plain(line)
                                                           for priority, line in lines))
        # The journal is another stream: the console is as it is anywhere else.
        fixture()
        _, elsewhere = run(["-d", "logs", "1"], "stdout")
        self.assertEqual(elsewhere, plain(BANNER) + console)
        stdout, _ = run(["-x"], "stdout")
        self.assertEqual(stdout, b"<3>" + UNKNOWN)
        stdout, journal = run(["logs"], "stderr")
        self.assertEqual(stdout, USAGE)
        self.assertEqual(journal, plain(BANNER) + b"<3>" + plain(NO_COUNT))

    def test_a_nightly_run_off_a_terminal_reads_as_plain_lines(self):
        # As in a cron mail: what the screen would show, line by line.
        self.make_logs([b"120125.LOG", b"120225.log", b"010126.LOG"])
        result = self.run_tevrask("-dlz", "logs", "1")
        self.assertEqual(result.status, 0, result.console)
        reports = (ZIPFILE_UPDATED % b"JANLOG.ZIP" + ZIPFILE_UPDATED % b"DECLOG.ZIP"
                   + pruning([b"120125.LOG", b"120225.log"]) + summary(2, 1))
        self.assertEqual(result.console, BANNER_UTF8.replace(b"\r\n", b"\n") + plain(reports))
        # Each logon list file by its own name, its extension drawn over its day log's.
        for shown in (b" 120125.LOL\n", b" 120225.lol\n"):
            self.assertIn(shown, result.console)
        self.assertEqual(self.activity_log(), LOG_BANNER + as_log(reports) + b"\r\n")


if __name__ == "__main__":
    harness.main("--tevrask")
