#!/usr/bin/env python3
"""End-to-end tests of the nights that go wrong: files that cannot be deleted, an activity log
that cannot be written or flushed, an archiver that fails, tevrask killed at work, two runs at
once, a lock that cannot be taken, standard streams left closed. In every case nothing is lost
beyond what the run was asked to delete.

Cases that run tevrask as the user nobody need root. Cases that mount a small file system to
fill it run only when CI=true."""

import datetime
import errno
import fcntl
import os
import pwd
import re
import select
import shutil
import signal
import subprocess
import time
import unittest
import zipfile

import harness
from harness import (ARCHIVE_FAILED, BANNER, CANNOT_READ, CANNOT_WRITE_IN, DECEMBER,
                     DIRECTORY_NOT_LOCKED, DIRECTORY_NOT_OPENED, DIRECTORY_NOT_READ, ERASER,
                     INVENTORY, JANUARY, KEPT_CHANGED, KEPT_LOGON_LIST_CHANGED, KEPT_NOT_UPDATED,
                     KEPT_UNFLUSHED, LEFT_NOT_LOOKED_AT, LEFT_NOT_PLAIN_FILE, LEFT_READ_ONLY,
                     LOGFILE_NOT_REMOVED, LOGON_LIST_NOT_REMOVED, LOG_BANNER, LOG_NOT_OPENED,
                     LOG_NOT_WRITTEN, MEMORY_EXHAUSTED, REMOVED_LOGFILE, REMOVED_LOGON_LIST,
                     RETRIEVING, TWENTY, WOULD_KEEP_READ_ONLY_LOGFILE,
                     WOULD_KEEP_READ_ONLY_LOGON_LIST, ZIPFILE_NOT_UPDATED, ZIPFILE_UPDATED, ZIPPING,
                     archive_case, as_log, day_files, errors_said, exec_our_pkzip, log_summary, lol,
                     month_log, month_reports, our_pkzip, pattern, plain, pruning, read_bytes,
                     removed_report, summary, with_lol, words, would_archive, would_summary,
                     zipfile_name)

NOBODY = pwd.getpwnam("nobody")

needs_root = unittest.skipUnless(os.geteuid() == 0, "only root can run tevrask as nobody")
changes_the_machine = unittest.skipUnless(os.environ.get("CI") == "true",
                                          "mounts a file system: runs only with CI=true")
# A write or a flush of the activity log in the output of strace -f -y, with what it returned.
LOG_CALL = re.compile(rb"(?:\d+ +)?(write|fdatasync|fsync)\((\d+)<[^>]*/TEVRASK\.LOG>.* = (\d+)$")
# An open of the activity log whose writes are each flushed as they are made.
SYNCED_OPEN = re.compile(rb'(?:\d+ +)?openat\(.*"TEVRASK\.LOG", [^)]*O_DSYNC[^)]*\) = (\d+)<')


def dated_day_logs(count, first=datetime.date(2015, 1, 1)):
    """`count` day logs, one a day from `first` on, oldest first."""
    return [(first + datetime.timedelta(days=n)).strftime("%m%d%y.LOG").encode()
            for n in range(count)]


def lock_file(month):
    """The lock file that pkzip leaves beside a month's archive."""
    return b"." + zipfile_name(month) + b".lock"


class fault_case(archive_case):
    def setUp(self):
        super().setUp()
        # Temporary directories are private to root; nobody must reach the programs and logs.
        os.chmod(self.cwd, 0o755)

    def tearDown(self):
        # File systems mounted by the test go before the directories they are mounted on.
        self.doCleanups()
        super().tearDown()

    def archive_entries(self, path):
        """Name -> bytes of every entry, once unzip -t and zipfile both find the archive sound."""
        tested = subprocess.run(["unzip", "-tq", path], capture_output=True)
        self.assertEqual(tested.returncode, 0, tested.stdout + tested.stderr)
        with zipfile.ZipFile(os.fsdecode(path)) as z:
            self.assertIsNone(z.testzip())
            return {os.fsencode(info.filename): z.read(info) for info in z.infolist()}

    def pkzip(self, archive, pattern):
        done = subprocess.run([our_pkzip(), "-ex", archive, pattern], cwd=self.cwd,
                              capture_output=True)
        self.assertEqual(done.returncode, 0, done.stderr)

    def board(self, owner=0):
        """A directory for the activity log, owned by `owner`."""
        board = os.path.join(self.cwd, b"board")
        os.makedirs(board, exist_ok=True)
        os.chown(board, owner, -1)
        return board

    def run_as_nobody(self, *args, cwd):
        programs = os.path.join(self.cwd, b"programs")
        if not os.path.exists(programs):
            harness.copied_for_another_user(programs, harness.TEVRASK, our_pkzip())
        return self.run_tevrask(*args, program=os.path.join(programs, b"tevrask"), cwd=cwd,
                                env={"PATH": harness.SYSTEM_PATH, "LC_ALL": "C"},
                                user=NOBODY.pw_uid, group=NOBODY.pw_gid, extra_groups=[],
                                timeout=120)

    def start(self, *args, stand_in=False, console=subprocess.PIPE):
        """Starts tevrask in a process group of its own; the end of the test kills what is left
        of the group, archivers and all."""
        path = harness.SYSTEM_PATH
        if stand_in:
            path = os.fsdecode(self.bin) + ":" + path
        run = self.run_tevrask(*args, env={"PATH": path, "LC_ALL": "C"}, wait=False,
                               stderr=console, start_new_session=True)
        self.addCleanup(end_group, run)
        return run

    def finish(self, run):
        stdout, console = run.communicate(timeout=120)
        return harness.run_result(subprocess.CompletedProcess(run.args, run.returncode, stdout,
                                                              console))

    def run_failing(self, call, when, *args, error="EIO", cwd=None):
        """Runs tevrask with `args`, its `when`-th system call `call` failing with `error`, with the
        stand-in archiver first on PATH when there is one."""
        strace, *command = harness.failing(call, when, [harness.TEVRASK, *args], error)
        return self.run_tevrask(*command, program=strace, cwd=cwd, env=self.traced_env(),
                                timeout=120)

    def looks(self, calls, text, *args):
        """Each system call of `calls` (strace's classes too, such as %stat) of a run of tevrask
        with `args` whose line holds `text`: its name and its number among the calls of that name,
        as run_failing counts them. The run works on a copy of the log directory, which it leaves
        as it was."""
        trial = os.path.join(self.cwd, b"trial")
        os.mkdir(trial)
        shutil.copytree(self.logs, os.path.join(trial, b"logs"))
        trace = os.path.join(self.cwd, b"trace")
        traced = self.run_tevrask("-o", trace, "-e", "trace=" + ",".join(calls), harness.TEVRASK,
                                  *args, program="strace", cwd=trial, env=self.traced_env())
        shutil.rmtree(trial)
        self.assertEqual(traced.status, 0, traced.console)
        counts, found = {}, []
        for line in read_bytes(trace).splitlines():
            call = re.match(rb"(\w+)\(", line)
            if call:
                counts[call[1]] = counts.get(call[1], 0) + 1
                if text in line:
                    found.append((call[1].decode(), counts[call[1]]))
        os.unlink(trace)
        return found

    def traced_env(self):
        path = harness.SYSTEM_PATH
        if os.listdir(self.bin):
            path = os.fsdecode(self.bin) + ":" + path
        return {"PATH": path, "LC_ALL": "C", **harness.TRACED}

    def mount_tmpfs(self, directory, size):
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%s" % size, "tmpfs",
                                  directory], capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("mount refused: " + os.fsdecode(mounted.stderr).strip())
        self.addCleanup(subprocess.run, ["umount", directory], check=True)

    def fill(self, directory, leave=0):
        """Fills the file system of `directory` with one file, then frees `leave` bytes of it."""
        filler = os.path.join(directory, b"filler")
        fd = os.open(filler, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
        try:
            chunk = b"\xff" * (1 << 16)
            while True:
                try:
                    os.write(fd, chunk)
                except OSError as error:
                    if error.errno != errno.ENOSPC:
                        raise
                    break
            os.ftruncate(fd, max(0, os.fstat(fd).st_size - leave))
        finally:
            os.close(fd)
        return filler


def end_group(run):
    try:
        os.killpg(run.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    run.wait()
    for stream in run.stdout, run.stderr:
        if stream is not None:
            stream.close()


class deletions_that_fail(fault_case):
    @needs_root
    def test_a_log_directory_without_write_permission_deletes_nothing(self):
        self.make_logs(TWENTY)
        before = self.snapshot()
        result = self.run_as_nobody("-dl", self.logs, "14", cwd=self.board(owner=NOBODY.pw_uid))
        reports = b"".join(LOGFILE_NOT_REMOVED % (name, b"Permission denied")
                           + LOGON_LIST_NOT_REMOVED % (name, b"LOL", b"Permission denied")
                           for name in DECEMBER[:6])
        self.assertEqual(result.status, 2)
        self.assert_console(result, BANNER + INVENTORY + reports + summary(0, 20))
        with open(os.path.join(self.board(), b"TEVRASK.LOG"), "rb") as f:
            self.assertEqual(f.read(), LOG_BANNER + as_log(reports)
                             + log_summary(0, 20))
        self.assertEqual(self.snapshot(), before)

    @needs_root
    def test_a_log_directory_that_may_not_be_read_stops_the_run(self):
        self.make_logs(TWENTY)
        os.chmod(self.logs, 0o711)
        before = self.snapshot()
        board = self.board(owner=NOBODY.pw_uid)
        for options in ("-d", "-dlz"):
            with self.subTest(options=options):
                result = self.run_as_nobody(options, self.logs, "14", cwd=board)
                self.assertEqual(result.status, 1)
                self.assertEqual(result.stdout,
                                 plain(DIRECTORY_NOT_OPENED % (self.logs, b"Permission denied")))
                self.assert_console(result, BANNER)
                self.assertEqual(self.snapshot(), before)
                self.assertFalse(os.path.exists(os.path.join(board, b"TEVRASK.LOG")))

    def test_files_that_vanish_after_the_search_are_reported_and_counted_as_kept(self):
        # The archiver runs between the search and the deletions: it takes away one day log and
        # another's logon list file, as a second program might. A logon list file that is not there
        # is no error: only its day log's line.
        self.make_logs(TWENTY)
        self.stand_in("rm -f logs/122025.LOG logs/122125.LOL; " + exec_our_pkzip())
        before = self.snapshot()
        result = self.run_z("-dlz", "logs", "14")
        reports = (LOGFILE_NOT_REMOVED % (b"122025.LOG", LEFT_NOT_PLAIN_FILE)
                   + REMOVED_LOGON_LIST % (b"122025.LOG", b"LOL")
                   + REMOVED_LOGFILE % b"122125.LOG"
                   + pruning(DECEMBER[2:6]))
        self.assert_run(result, 2, reports, 5, 15, months={1, 12})
        kept = {name: before[name] for name in with_lol(TWENTY[6:])}
        self.assertEqual(day_files(self.snapshot()), kept)

    def test_a_day_log_that_the_inventory_cannot_look_at_is_not_deleted(self):
        # The inventory's look at the first due day log fails (EIO), before anything is archived:
        # no later look can show that the day log is the one that was archived.
        names = TWENTY[:4]
        self.make_logs(names)
        (call, when), *_ = self.looks(["%%stat"], b'"%s", ' % names[0], "-dlz", "logs", "2")
        before = self.snapshot()
        result = self.run_failing(call, when, "-dlz", "logs", "2")
        reports = (LOGFILE_NOT_REMOVED % (names[0], LEFT_NOT_LOOKED_AT)
                   + REMOVED_LOGON_LIST % (names[0], b"LOL")
                   + pruning(names[1:2]))
        self.assert_run(result, 2, reports, 1, 3, months={12})
        self.assertIn(names[0], self.files())
        self.assert_nothing_lost(day_files(before))

    def test_a_logon_list_file_that_cannot_be_looked_at_is_reported_and_kept(self):
        # Without z, the look before its deletion is also the one that finds it there: a look that
        # fails (EIO) is no sign that it is missing.
        names = TWENTY[:4]
        lol = names[0][:-1] + b"L"
        self.make_logs(names)
        (call, when), *_ = self.looks(["%%stat"], b'"%s", ' % lol, "-dl", "logs", "2")
        before = self.snapshot()
        result = self.run_failing(call, when, "-dl", "logs", "2")
        reports = (REMOVED_LOGFILE % names[0]
                   + LOGON_LIST_NOT_REMOVED % (names[0], b"LOL", b"Input/output error")
                   + pruning(names[1:2]))
        self.assertEqual(result.status, 2, result.console)
        self.assert_console(result, BANNER + INVENTORY + reports + summary(2, 2))
        self.assertEqual(self.activity_log(), LOG_BANNER + as_log(reports) + log_summary(2, 2))
        self.assertEqual(self.snapshot()[lol], before[lol])


def appended(path):
    with open(path, "ab") as f:
        f.write(b"appended\r\n")


def rewritten(path):
    """Other bytes of the file's size written over its own, its times then set back."""
    st = os.stat(path)
    with open(path, "r+b") as f:
        data = f.read()
        f.seek(0)
        f.write(data.swapcase())
    os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns))


def replaced(path):
    """Another file of other bytes of the file's size and of its times renamed over it."""
    st = os.stat(path)
    new = path + b".new"
    with open(new, "wb") as f:
        f.write(read_bytes(path).swapcase())
    os.utime(new, ns=(st.st_atime_ns, st.st_mtime_ns))
    os.rename(new, path)


class deletion_reasons(fault_case):
    """Each due file that stays says why: the program's own refusal of a read-only file, or the
    reason the system gives for a deletion that it refuses."""

    DUE = JANUARY[0]

    def assert_left(self, result, reason, months=None):
        """The due day log and its logon list file were both left, each line with `reason`."""
        reports = (LOGFILE_NOT_REMOVED % (self.DUE, reason)
                   + LOGON_LIST_NOT_REMOVED % (self.DUE, b"LOL", reason))
        self.assert_run(result, 2, reports, 0, 3, months=months)

    def test_a_read_only_file_and_a_failed_deletion_each_say_why(self):
        def read_only():
            for name in (self.DUE, lol(self.DUE)):
                os.chmod(os.path.join(self.logs, name), 0o444)

        # strace -e inject fails each unlinkat of tevrask's own (not its archiver's).
        cases = [("a read-only file", read_only, None, LEFT_READ_ONLY),
                 ("a deletion that the system refuses", lambda: None, "EBUSY",
                  b"Device or resource busy")]
        for what, make, error, reason in cases:
            for options in ("-dl", "-dlz"):
                with self.subTest(what=what, options=options):
                    before = self.fresh_logs(JANUARY[:3])
                    make()
                    if error:
                        result = self.run_failing("unlinkat", "1+", options, "logs", "2",
                                                  error=error)
                    else:
                        result = self.run_tevrask(options, "logs", "2")
                    self.assert_left(result, reason, months={1} if "z" in options else None)
                    self.assertEqual(day_files(self.snapshot()), day_files(before))

    def test_a_dry_run_leaves_the_same_files_for_the_same_reason(self):
        self.fresh_logs(JANUARY[:3])
        for name in (self.DUE, lol(self.DUE)):
            os.chmod(os.path.join(self.logs, name), 0o444)
        for options in ("-dn", "-dzn"):
            with self.subTest(options=options):
                result = self.run_tevrask(options, "logs", "2")
                self.assertEqual(result.status, 0, result.console)
                archiving = would_archive({1}) if "z" in options else b""
                self.assert_console(result, BANNER + INVENTORY + archiving
                                    + WOULD_KEEP_READ_ONLY_LOGFILE % self.DUE
                                    + WOULD_KEEP_READ_ONLY_LOGON_LIST % (self.DUE, b"LOL")
                                    + would_summary(0, 3))

    @needs_root
    @changes_the_machine
    def test_a_log_directory_on_a_read_only_mount(self):
        self.fresh_logs(JANUARY[:3])
        before = self.snapshot()
        for step in (["--bind", self.logs, self.logs],
                     ["-o", "remount,bind,ro", self.logs, self.logs]):
            mounted = subprocess.run(["mount", *step], capture_output=True)
            if mounted.returncode != 0:
                self.skipTest("mount refused: " + os.fsdecode(mounted.stderr).strip())
            if step[0] == "--bind":
                self.addCleanup(subprocess.run, ["umount", self.logs], check=True)
        result = self.run_tevrask("-dl", "logs", "2")
        self.assert_left(result, b"Read-only file system")
        self.assertEqual(self.snapshot(), before)


class changes_after_the_read_back(fault_case):
    """strace stops tevrask (SIGSTOP) after one of its system calls, between a file's read-back and
    its deletion, while the test changes the file. The look before the deletion finds the change,
    however it was made: a file goes only while it is the one read back, as it was then."""

    def run_stopped_after(self, call, text, nth, change, *args):
        """Runs tevrask with `args`, stopped after the `nth` (from 0) of its system calls `call`
        whose line holds `text` until `change()` has been done."""
        call, when = self.looks([call], text, *args)[nth]
        reader, writer = os.pipe()
        run = self.run_tevrask("-o", "/dev/fd/%d" % writer, "-e", "trace=" + call,
                               "-e", "inject=%s:signal=SIGSTOP:when=%d" % (call, when),
                               harness.TEVRASK, *args, program="strace", wait=False,
                               env=self.traced_env(), pass_fds=[writer], start_new_session=True)
        self.addCleanup(end_group, run)
        os.close(writer)
        with os.fdopen(reader, "rb") as trace:
            for line in trace:
                if line.startswith(b"--- stopped by SIGSTOP"):
                    break
            else:
                self.fail("tevrask was never stopped")
            change()
            with open("/proc/%d/task/%d/children" % (run.pid, run.pid)) as f:
                os.kill(int(f.read()), signal.SIGCONT)
            trace.read()
        return self.finish(run)

    def test_a_file_changed_after_its_read_back_stays_as_it_now_is(self):
        names = JANUARY[:4]
        day = names[0]
        kept = KEPT_CHANGED % day
        lol_kept = KEPT_LOGON_LIST_CHANGED % day
        stops = [
            # The day log has been read back; its logon list file's read-back begins.
            ("openat", day, lol(day), 0, kept, 1),
            # Both have been read back and the archive flushed: the day log has had its look
            # before its logon list file goes (the inventory's look at it is the first).
            ("%%stat", lol(day), day, 1, lol_kept, 1),
            # The logon list file has gone: the day log's own look, just before it goes.
            ("unlinkat", day, lol(day), 0,
             kept + REMOVED_LOGON_LIST % (day, b"LOL"), 1),
        ]
        for call, changed, after, nth, reports, removed in stops:
            for change in (appended, rewritten, replaced):
                with self.subTest(stopped_after=call, changed=changed, change=change.__name__):
                    before = self.fresh_logs(names)
                    result = self.run_stopped_after(
                        call, b'"%s", ' % after, nth,
                        lambda: change(os.path.join(self.logs, changed)), "-dlz", "logs", "2")
                    self.assert_run(result, 2, reports + pruning(names[1:2]), removed,
                                    4 - removed, months={1})
                    now = self.snapshot()
                    self.assertNotEqual(now[changed], before[changed])
                    self.assertEqual(len(now[changed]) == len(before[changed]),
                                     change is not appended)
                    before[changed] = now[changed]
                    self.assert_nothing_lost(before)


class power_cuts(fault_case):
    """A power cut may come between any two system calls of a run. Under z, each archive and the log
    directory that holds it are flushed to the disk as soon as its archiver has written it, and
    again before the first file that the archive gave back is deleted, and a day log goes after its
    logon list file, so that a cut leaves no logon list file whose day log is gone. A flush before
    the deletions that fails keeps the files of that archive."""

    # tevrask's fsyncs once each archiver has ended, its archivers' own not counted: January's
    # archive and the log directory, December's and the log directory.
    AFTER_ARCHIVING = [("fsync", b"JANLOG.ZIP"), ("fsync", b"logs"),
                       ("fsync", b"DECLOG.ZIP"), ("fsync", b"logs")]

    def test_archives_are_flushed_before_the_deletions_and_each_day_log_goes_last(self):
        names = DECEMBER[-2:] + JANUARY[:3]
        due = names[:-1]
        trace = os.path.join(self.cwd, b"trace")
        cases = [
            ("-dlz", self.AFTER_ARCHIVING + [("fsync", b"DECLOG.ZIP"), ("fsync", b"logs")]
             + [("unlinkat", name) for day in due[:2] for name in (lol(day), day)]
             + [("fsync", b"JANLOG.ZIP"), ("fsync", b"logs")]
             + [("unlinkat", name) for day in due[2:] for name in (lol(day), day)], {1, 12}),
            # Without z there is nothing to flush, and each day log goes first, as it always has.
            ("-dl", [("unlinkat", name) for day in due for name in (day, lol(day))], None),
        ]
        for options, calls, months in cases:
            with self.subTest(options=options):
                before = self.fresh_logs(names)
                # -y names the file of each descriptor: the archive, or the log directory.
                result = self.run_tevrask("-o", trace, "-y", "-e", "trace=fsync,unlinkat",
                                          harness.TEVRASK, options, "logs", "1", program="strace",
                                          env=self.traced_env())
                self.assert_run(result, 0, pruning(due), 4, 1, months=months)
                self.assertEqual(re.findall(rb'^(fsync|unlinkat)\(\d+<[^>]*?([^/>]*)>'
                                            rb'(?:, "([^"]*)")?', read_bytes(trace), re.M),
                                 [(call.encode(), name, b"") if call == "fsync"
                                  else (call.encode(), b"logs", name) for call, name in calls])
                self.assert_nothing_lost(before, deleted=with_lol(due))

    def test_a_month_that_was_not_updated_leaves_the_others_flushed_before_their_deletions(self):
        # January's archiver fails: December's archive is flushed once its archiver has ended and
        # again before its files go; January's, which was not written, is not, and its files stay.
        names = DECEMBER[-2:] + JANUARY[:3]
        trace = os.path.join(self.cwd, b"trace")
        self.stand_in('case "$2" in */JANLOG.ZIP) exit 3; esac\n' + exec_our_pkzip())
        before = self.fresh_logs(names)
        result = self.run_tevrask("-o", trace, "-y", "-e", "trace=fsync,unlinkat",
                                  harness.TEVRASK, "-dlz", "logs", "1", program="strace",
                                  env=self.traced_env())
        error = ZIPFILE_NOT_UPDATED % b"JANLOG.ZIP"
        kept = b"".join(KEPT_NOT_UPDATED % (name, b"JANLOG.ZIP") for name in names[2:4])
        self.assertEqual(result.status, 2, result.console)
        self.assert_console(result, BANNER + INVENTORY + ZIPPING + error
                            + 10 * (ZIPPING + ERASER) + ZIPPING + ZIPFILE_UPDATED % b"DECLOG.ZIP"
                            + pruning(names[:2]) + kept + summary(2, 3))
        calls = ([(b"fsync", b"DECLOG.ZIP", b""), (b"fsync", b"logs", b"")] * 2
                 + [(b"unlinkat", b"logs", name) for day in names[:2]
                    for name in (lol(day), day)])
        self.assertEqual(re.findall(rb'^(fsync|unlinkat)\(\d+<[^>]*?([^/>]*)>(?:, "([^"]*)")?',
                                    read_bytes(trace), re.M), calls)
        self.assert_nothing_lost(before, deleted=with_lol(names[:2]))

    def test_a_flush_that_fails_keeps_the_due_files_of_its_archive(self):
        # After those of the archiving, tevrask's fsyncs before the deletions: December's archive,
        # the log directory, January's archive. Each archive is flushed once then: its later
        # files are kept without another try.
        names = DECEMBER[-2:] + JANUARY[:3]
        due = {12: names[:2], 1: names[2:4]}
        first = len(self.AFTER_ARCHIVING) + 1
        for when, month in ((first, 12), (first + 1, 12), (first + 2, 1)):
            with self.subTest(failing_fsync=when):
                before = self.fresh_logs(names)
                result = self.run_failing("fsync", when, "-dlz", "logs", "1")
                kept = b"".join(KEPT_UNFLUSHED % (name, zipfile_name(month), b"Input/output error")
                                for name in due[month])
                reports = (kept + pruning(due[1]) if month == 12
                           else pruning(due[12]) + kept)
                self.assert_run(result, 2, reports, 2, 3, months={1, 12})
                self.assertEqual(day_files(self.snapshot()),
                                 day_files({name: before[name]
                                            for name in with_lol(due[month] + names[-1:])}))
                self.assert_nothing_lost(before)

    def test_a_flush_after_the_archiving_that_fails_is_taken_up_by_the_one_before_the_deletions(self):
        names = DECEMBER[-2:] + JANUARY[:3]
        for when in range(1, len(self.AFTER_ARCHIVING) + 1):
            with self.subTest(failing_fsync=when):
                before = self.fresh_logs(names)
                result = self.run_failing("fsync", when, "-dlz", "logs", "1")
                self.assert_run(result, 0, pruning(names[:-1]), 4, 1, months={1, 12})
                self.assert_nothing_lost(before, deleted=with_lol(names[:-1]))


class activity_log_faults(fault_case):
    @needs_root
    def test_a_current_directory_without_write_permission_stops_the_run(self):
        # The log directory is nobody's, so only the activity log can stop the run.
        self.make_logs(TWENTY)
        for name in os.listdir(self.logs) + [b""]:
            os.chown(os.path.join(self.logs, name), NOBODY.pw_uid, -1)
        before = self.snapshot()
        result = self.run_as_nobody("-dlz", "logs", "14", cwd=self.cwd)
        self.assertEqual(result.status, 1)
        self.assertEqual(result.stdout, plain(LOG_NOT_OPENED % b"Permission denied"))
        self.assert_console(result, BANNER)
        self.assertEqual(self.snapshot(), before)
        self.assertFalse(self.has_activity_log())

    @changes_the_machine
    def test_a_full_disk_keeps_what_fitted_and_the_pruning_completes(self):
        board = self.board()
        self.mount_tmpfs(board, "1m")
        old = b"the block of an earlier night\r\n"
        with open(os.path.join(board, b"TEVRASK.LOG"), "wb") as f:
            f.write(old)
        self.fill(board)
        names = dated_day_logs(200)
        self.make_logs(names)

        result = self.run_tevrask("-dl", self.logs, "14", cwd=board)
        reports = pruning(names[:-14])
        error = plain(LOG_NOT_WRITTEN % b"No space left on device")
        self.assertEqual(result.status, 2)
        self.assertEqual(result.console.count(error), 1)
        self.assertEqual(result.console.replace(error, b""),
                         plain(BANNER + INVENTORY + reports + summary(186, 14)))
        self.assertEqual(self.files(), with_lol(names[-14:]))
        with open(os.path.join(board, b"TEVRASK.LOG"), "rb") as f:
            kept = f.read()
        self.assertGreater(len(kept), len(old + LOG_BANNER))
        # Each report, on the console and in the log: the error follows the one whose line in the
        # log was cut short, and nothing is written to the log after it.
        units = [(plain(line), as_log(line)) for name in names[:-14]
                 for line in harness.removed_report(name)]
        units.append((plain(summary(186, 14)), log_summary(186, 14)))
        shown = result.console[len(plain(BANNER + INVENTORY)):result.console.index(error)]
        count = next(k for k in range(1, len(units) + 1)
                     if b"".join(c for c, _ in units[:k]) == shown)
        cut_at = len(old + LOG_BANNER + b"".join(log for _, log in units[:count]))
        self.assertLess(len(kept), cut_at)
        self.assertGreaterEqual(len(kept), cut_at - len(units[count - 1][1]))
        whole = old + LOG_BANNER + b"".join(log for _, log in units)
        self.assertEqual(kept, whole[:len(kept)])

    def earlier_night(self, size):
        """An activity log of `size` bytes of earlier nights' whole lines, or none for None."""
        path = os.path.join(self.cwd, b"TEVRASK.LOG")
        if size is None:
            if os.path.exists(path):
                os.unlink(path)
            return b""
        line = as_log(REMOVED_LOGFILE % b"010125.LOG")
        old = (line * (size // len(line) + 1))[-size:]
        with open(path, "wb") as f:
            f.write(old)
        return old

    def log_calls(self, trace):
        """The writes (with the bytes each wrote, and whether each was flushed as it was made) and
        the flushes of the activity log in the strace -y output `trace`, in order."""
        calls = []
        synced = set()
        for line in read_bytes(trace).splitlines():
            opened = SYNCED_OPEN.match(line)
            if opened:
                synced.add(opened[1])
            call = LOG_CALL.match(line)
            if call and call[1] == b"write":
                calls.append((b"synced write" if call[2] in synced else b"write", int(call[3])))
            elif call:
                calls.append(b"flush")
        return calls

    def test_each_write_into_the_last_block_on_disk_is_flushed_before_the_next(self):
        # ext4 puts the length of an append into a block already on disk (the log's last, partly
        # filled by earlier nights) on the disk within seconds, ahead of the bytes: a power cut
        # then leaves zeros. Each write with bytes in that block is flushed as it is made, through
        # a descriptor opened with O_DSYNC, so that no moment comes between the write and its
        # flush; the others, in blocks the run began, wait for the flush of the close.
        block = os.stat(self.cwd).st_blksize
        names = DECEMBER[:6]
        writes = ([len(LOG_BANNER)] + [len(as_log(b"".join(removed_report(name))))
                                       for name in names] + [len(log_summary(6, 14)) - 2, 2])
        # The block ends in the second report; the first two and the banner go into it.
        crossing = 2 * block - writes[0] - writes[1] - 10
        cases = [("a last block partly filled", crossing, 3),
                 ("whole blocks", 2 * block, 0),
                 ("none yet", None, 0)]
        for case, size, flushed in cases:
            with self.subTest(log=case):
                shutil.rmtree(self.logs)
                os.mkdir(self.logs)
                self.make_logs(TWENTY)
                old = self.earlier_night(size)
                trace = os.path.join(self.cwd, b"trace")
                result = self.run_tevrask("-f", "-y", "-o", trace,
                                          "-e", "trace=openat,write,fdatasync,fsync",
                                          harness.TEVRASK,
                                          "-dl", "logs", "14", program="strace",
                                          env=self.traced_env())
                self.assertEqual(result.status, 0, result.console)
                want = [(b"synced write" if n < flushed else b"write", length)
                        for n, length in enumerate(writes)]
                self.assertEqual(self.log_calls(trace), want + [b"flush"] * (flushed < len(writes)))
                self.assertEqual(self.activity_log(), old + LOG_BANNER + as_log(pruning(names))
                                 + log_summary(6, 14))

    def test_a_flush_that_fails_is_a_write_that_failed(self):
        # The stand-in archiver fails, which fails each month under z: the run keeps every due
        # day log.
        self.stand_in("exit 1")
        block = os.stat(self.cwd).st_blksize
        error = LOG_NOT_WRITTEN % b"Input/output error"
        block_of_the_night = (LOG_BANNER + as_log(pruning(DECEMBER[:6]))
                              + log_summary(6, 14))
        not_updated = [ZIPFILE_NOT_UPDATED % b"JANLOG.ZIP", ZIPFILE_NOT_UPDATED % b"DECLOG.ZIP",
                       b"".join(KEPT_NOT_UPDATED % (name, b"DECLOG.ZIP") for name in DECEMBER[:6])]
        said = (ZIPPING + not_updated[0] + 10 * (ZIPPING + ERASER) + ZIPPING + not_updated[1]
                + not_updated[2])
        # The earlier nights' log, the options, which of the run's flushes fails, the status, the
        # console's lines after the banner and the inventory, and the run's lines in the log. The
        # writes into the last block that the log had at its open flush themselves: the close's
        # flush is then the one left.
        cases = [
            (block - 100, "-dl", 1, 2, pruning(DECEMBER[:6]) + summary(6, 14) + error,
             block_of_the_night),
            (block, "-dl", 1, 2, pruning(DECEMBER[:6]) + summary(6, 14) + error,
             block_of_the_night),
            (block, "-dlz", 1, 2, said + summary(0, 20) + error,
             LOG_BANNER + as_log(b"".join(not_updated)) + log_summary(0, 20)),
        ]
        for size, options, when, status, console, logged in cases:
            with self.subTest(log=size, options=options, flush=when):
                shutil.rmtree(self.logs)
                os.mkdir(self.logs)
                self.make_logs(TWENTY)
                old = self.earlier_night(size)
                result = self.run_failing("fdatasync", when, options, "logs", "14")
                self.assertEqual(result.status, status)
                self.assertEqual(result.stdout, b"")
                self.assert_console(result, BANNER + INVENTORY + console)
                self.assertEqual(self.activity_log(), old + logged)


class archiver_faults(fault_case):
    """January's archive is up to date; February and March have new day logs for theirs. Each
    fault strikes at February: February's archive stays as it was, and the night goes on to
    March's and to the pruning, which deletes what the archives give back and keeps February's new
    day log."""

    def make_archives(self, new_february=b"day log 020225.LOG\r\n", old_january=None):
        self.make_logs([b"010125.LOG", b"020125.LOG", b"030125.LOG"])
        if old_january is not None:
            self.write(b"010125.LOG", old_january)
        for month in (1, 2, 3):
            self.pkzip(self.archive(month), os.path.join(self.logs, b"%02d*.*" % month))
        self.write(b"020225.LOG", new_february)
        self.write(b"020225.LOL", b"logons 020225.LOG\r\n")
        self.make_logs([b"030225.LOG"])
        return self.snapshot()

    def assert_february_not_updated(self, result, before, archiver_says):
        """The night said `archiver_says` (a regular expression of what the archiver wrote) and
        that February's archive was not updated, then archived March and pruned: the day logs
        that January's, February's and March's archives give back are deleted with their logon
        list files, February's new one is kept. Every archive is sound, January's and February's
        as they were."""
        error = plain(ZIPFILE_NOT_UPDATED % b"FEBLOG.ZIP")
        before_february = plain(BANNER + INVENTORY + month_reports({1}))
        after_february = plain(ZIPPING + ZIPFILE_UPDATED % b"MARLOG.ZIP" + 9 * (ZIPPING + ERASER)
                               + pruning([b"010125.LOG", b"020125.LOG"])
                               + KEPT_NOT_UPDATED % (b"020225.LOG", b"FEBLOG.ZIP")
                               + pruning([b"030125.LOG"]) + summary(3, 2))
        self.assertEqual((result.status, result.stdout), (2, b""), result.console)
        self.assertTrue(result.console.startswith(before_february), result.console)
        self.assertTrue(result.console.endswith(error + after_february), result.console)
        said = result.console[len(before_february):-len(error + after_february)]
        self.assertRegex(said, archiver_says)
        self.assert_nothing_lost(day_files(before))
        gone = with_lol([b"010125.LOG", b"020125.LOG", b"030125.LOG"]) + [b"MARLOG.ZIP"]
        self.assertEqual({name: data for name, data in self.snapshot().items()
                          if name != b"MARLOG.ZIP"},
                         {name: data for name, data in before.items() if name not in gone})
        for month in (1, 2, 3):
            self.archive_entries(self.archive(month))

    @needs_root
    def test_a_log_directory_the_archiver_may_not_write(self):
        # January needs no new archive; February's new one cannot be created beside the old,
        # which nobody may write.
        self.make_archives()
        os.chown(self.archive(2), NOBODY.pw_uid, -1)
        before = self.snapshot()
        board = self.board(owner=NOBODY.pw_uid)
        result = self.run_as_nobody("-dlz", self.logs, "1", cwd=board)
        # Nobody may not write in the log directory: March's archive is not updated either, and
        # nothing can be deleted; February's new day log is kept as not updated.
        self.assertEqual((result.status, result.stdout), (2, b""), result.console)
        self.assertTrue(result.console.startswith(
            plain(BANNER + INVENTORY + month_reports({1}))
            + CANNOT_WRITE_IN % (self.logs + b"/FEBLOG.ZIP", self.logs + b"/", b"Permission denied")
            + plain(ZIPFILE_NOT_UPDATED % b"FEBLOG.ZIP")), result.console)
        for line in (ZIPFILE_NOT_UPDATED % b"MARLOG.ZIP",
                     KEPT_NOT_UPDATED % (b"020225.LOG", b"FEBLOG.ZIP")):
            self.assertIn(plain(line), result.console)
        self.assertEqual(self.snapshot(), before)
        with open(os.path.join(board, b"TEVRASK.LOG"), "rb") as f:
            self.assertTrue(f.read().startswith(
                LOG_BANNER + as_log(ZIPFILE_UPDATED % b"JANLOG.ZIP"
                                    + ZIPFILE_NOT_UPDATED % b"FEBLOG.ZIP")))

    def test_an_archiver_killed_at_work(self):
        # Our pkzip runs for February with its archive's lock file locked by the test, so it is
        # still at work when the test kills it.
        before = self.make_archives()
        started = os.path.join(self.cwd, b"started")
        os.mkfifo(started)
        self.stand_in(f'case "$2" in */FEBLOG.ZIP) echo $$ > {os.fsdecode(started)};; esac\n'
                      + exec_our_pkzip())
        with open(os.path.join(self.logs, lock_file(2)), "rb") as locked:
            fcntl.flock(locked, fcntl.LOCK_EX)
            run = self.start("-dlz", "logs", "1", stand_in=True)
            with open(started, "rb") as f:
                os.kill(int(f.read()), signal.SIGKILL)
            result = self.finish(run)
        self.assert_february_not_updated(result, before, rb"\A\Z")

    @changes_the_machine
    def test_a_full_disk_is_relieved_by_the_months_that_could_be_archived(self):
        # January's old day log is large and in its archive already: the night on which
        # February's archive cannot be written deletes it all the same, and the next night, with
        # the disk as full but for that, has room for February's.
        self.mount_tmpfs(self.logs, "4m")
        before = self.make_archives(new_february=os.urandom(256 << 10),
                                    old_january=os.urandom(1 << 20))
        filler = self.fill(self.logs, leave=64 << 10)
        before[b"filler"] = read_bytes(filler)
        result = self.run_z("-dlz", "logs", "1", path=harness.SYSTEM_PATH)
        self.assert_february_not_updated(
            result, before,
            rb"\A%s\Z" % pattern(ARCHIVE_FAILED, rb"logs/FEBLOG\.ZIP",
                                 rb".*No space left on device"))

        result = self.run_z("-dlz", "logs", "1", path=harness.SYSTEM_PATH)
        self.assertEqual(result.status, 0, result.console)
        self.assert_console(result, BANNER + INVENTORY + month_reports({2, 3})
                            + pruning([b"020225.LOG"]) + summary(1, 1))
        for month in (2, 3):
            names = with_lol([b"%02d0125.LOG" % month, b"%02d0225.LOG" % month])
            self.assertEqual(self.archive_entries(self.archive(month)),
                             {name: before[name] for name in names})
        self.assertEqual(self.files(), sorted([b"030225.LOG", b"030225.LOL", b"filler"] +
                                              [zipfile_name(month) for month in (1, 2, 3)] +
                                              [lock_file(month) for month in (1, 2, 3)]))


class killed_runs(fault_case):
    def start_on_a_page(self, *args, stand_in=False):
        """Starts tevrask with its console on a pipe of one page, so that it cannot run far ahead
        of the reader."""
        reader, writer = os.pipe()
        fcntl.fcntl(writer, fcntl.F_SETPIPE_SZ, 4096)
        run = self.start(*args, console=writer, stand_in=stand_in)
        os.close(writer)
        return run, reader

    def kill_after(self, run, reader, line, k, group=False, ready=None):
        """Kills the run once its console has shown `line` k times, or once `ready()` is true;
        returns the whole console, read until every process that shares it has ended."""
        console = b""

        def done():
            return ready() if ready else console.count(line) >= k

        while not done():
            if not select.select([reader], [], [], 0.01)[0]:
                continue
            chunk = os.read(reader, 4096)
            self.assertTrue(chunk, b"the run ended before it was killed: " + console)
            console += chunk
        (os.killpg if group else os.kill)(run.pid, signal.SIGKILL)
        self.assertEqual(run.wait(), -signal.SIGKILL)
        while chunk := os.read(reader, 4096):
            console += chunk
        os.close(reader)
        return console

    def test_a_kill_during_a_large_prune_loses_nothing_else(self):
        names = dated_day_logs(3000)
        planned = set(with_lol(names[:-14]))
        for k in (1, 2, 1500, 2900):
            with self.subTest(k=k):
                shutil.rmtree(self.logs)
                os.mkdir(self.logs)
                self.make_logs(names)
                before = self.snapshot()
                run, reader = self.start_on_a_page("-d", "logs", "14")
                console = self.kill_after(run, reader, words(REMOVED_LOGFILE), k)

                left = self.snapshot()
                gone = set(before) - set(left)
                self.assertLessEqual(gone, planned)
                self.assertEqual(left, {name: before[name] for name in left})
                reported = [name for line in (REMOVED_LOGFILE, REMOVED_LOGON_LIST)
                            for name in re.findall(re.escape(words(line)) + rb"(\S+)\n", console)]
                self.assertGreaterEqual(len(reported), k)
                self.assertLessEqual(set(reported), gone)

                # The same command again finishes the job. Only a logon list file whose day log
                # went just before the kill can stay behind.
                result = self.run_tevrask("-d", "logs", "14")
                self.assertEqual(result.status, 0)
                self.assertEqual(errors_said(result.console), [])
                stray = set(self.files()) - set(with_lol(names[-14:]))
                self.assertLessEqual(len(stray), 1, stray)
                self.assertLessEqual(stray, {lol(n) for n in names[:-14]})
                self.assertEqual([n for n in self.files() if n.endswith(b".LOG")], names[-14:])

    def test_a_kill_during_archiving_damages_no_archive(self):
        # Last year's nights are archived already; this year's bring a large day log to every
        # month, so that the archiver is at work when the kill comes. Killing the process group
        # kills the archiver too, as stopping a service does.
        last_year = [b"%02d0124.LOG" % month for month in range(1, 13)]
        this_year = [b"%02d0125.LOG" % month for month in range(1, 13)]
        for k, group in ((1, False), (1, True), (6, True), (12, False), (12, True)):
            with self.subTest(k=k, group=group):
                shutil.rmtree(self.logs)
                os.mkdir(self.logs)
                self.make_logs(last_year)
                result = self.run_z("-dz", "logs", "9999", path=harness.SYSTEM_PATH)
                self.assertEqual(result.status, 0)
                old = {month: self.archive_entries(self.archive(month)) for month in range(1, 13)}
                for name in this_year:
                    self.write(name, os.urandom(3 << 19))
                    self.write(lol(name), b"logons " + name)
                before = self.snapshot()

                # The k-th month's archiver has started when the stand-in has recorded its call.
                shutil.rmtree(self.calls)
                os.mkdir(self.calls)
                self.stand_in(exec_our_pkzip())
                run, reader = self.start_on_a_page("-dlz", "logs", "14", stand_in=True)
                self.kill_after(run, reader, None, k, group,
                                ready=lambda: len(os.listdir(self.calls)) >= k)
                # Nothing is deleted before every archive is updated; each archive is the old one
                # or the new one, whole.
                left = self.snapshot()
                self.assertEqual(day_files(left), day_files(before))
                for month in range(1, 13):
                    entries = self.archive_entries(self.archive(month))
                    new = dict(old[month])
                    for name in this_year[month - 1], lol(this_year[month - 1]):
                        new[name] = before[name]
                    self.assertIn(entries, (old[month], new), month)

                result = self.run_z("-dlz", "logs", "14", path=harness.SYSTEM_PATH)
                self.assertEqual(result.status, 0)
                self.assertEqual(errors_said(result.console), [])
                for month in range(1, 13):
                    names = [last_year[month - 1], this_year[month - 1]]
                    self.assertEqual(self.archive_entries(self.archive(month)),
                                     {n: before[n] for n in with_lol(names)})
                kept = (with_lol((last_year + this_year)[-14:])
                        + [zipfile_name(month) for month in range(1, 13)])
                self.assertEqual([n for n in self.files() if not n.startswith(b".")], sorted(kept))
                # A killed archiver may leave its unfinished archive, hidden, behind.
                for name in set(self.files()) - set(kept):
                    self.assertRegex(name, rb"\A\.[A-Z]{3}LOG\.ZIP\.")


class overlapping_runs(fault_case):
    def waiting_for_lock(self, pid, directory):
        """True once /proc/locks shows `pid` waiting for the lock on `directory`."""
        inode = str(os.stat(directory).st_ino)
        with open("/proc/locks") as f:
            for line in f:
                fields = line.split()
                if "->" in fields[:2] and fields[-4] == str(pid) and \
                        fields[-3].split(":")[-1] == inode:
                    return True
        return False

    def wait_until_waiting(self, run, which):
        """Returns once `run` waits for the lock on the log directory; fails if it ends first."""
        # No event tells that a process has begun to wait for a lock; /proc/locks shows it.
        deadline = time.monotonic() + 60
        while not self.waiting_for_lock(run.pid, self.logs):
            self.assertIsNone(run.poll(), "the %s did not wait" % which)
            self.assertLess(time.monotonic(), deadline, "the %s did not wait" % which)
            time.sleep(0.01)

    def start_held_at_december(self):
        """Starts a run whose archiver, once January is done, holds at December until the test
        releases it; returns the run and the release."""
        started, release = os.path.join(self.cwd, b"started"), os.path.join(self.cwd, b"release")
        os.mkfifo(started)
        os.mkfifo(release)
        self.stand_in(f'case "$2" in */DECLOG.ZIP) echo > {os.fsdecode(started)};'
                      f' read go < {os.fsdecode(release)};; esac\n'
                      + exec_our_pkzip())
        run = self.start("-dlz", "logs", "14", stand_in=True)
        with open(started, "rb") as f:
            f.read()
        return run, release

    def assert_archived_and_pruned(self, contents):
        self.assertEqual(self.files(),
                         sorted(with_lol(TWENTY[6:]) + [b"DECLOG.ZIP", b"JANLOG.ZIP"]
                                + [lock_file(1), lock_file(12)]))
        for month in (1, 12):
            prefix = b"%02d" % month
            self.assertEqual(self.archive_entries(self.archive(month)),
                             {n: contents[n] for n in contents if n.startswith(prefix)})

    def test_a_second_run_waits_for_the_first(self):
        self.make_logs(TWENTY)
        contents = self.snapshot()
        first, release = self.start_held_at_december()
        second = self.start("-dlz", "logs", "14")
        self.wait_until_waiting(second, "second run")
        # Waiting, it has shown its banner, which comes before the turn is taken, and nothing
        # more.
        os.set_blocking(second.stderr.fileno(), False)
        seen = second.stderr.read()
        os.set_blocking(second.stderr.fileno(), True)
        self.assertEqual(seen, plain(BANNER))
        with open(release, "wb") as f:
            f.write(b"go\n")

        results = [self.finish(first), self.finish(second)]
        results[1].console = seen + results[1].console
        tails = [pruning(DECEMBER[:6]) + summary(6, 14), summary(0, 14)]
        for result, tail in zip(results, tails):
            self.assertEqual(result.status, 0)
            self.assertEqual(result.stdout, b"")
            self.assert_console(result, BANNER + INVENTORY + month_reports({1, 12}) + tail)
        self.assertEqual(self.activity_log(), b"".join(
            LOG_BANNER + month_log({1, 12}) + as_log(tail) + b"\r\n" for tail in tails))
        self.assert_archived_and_pruned(contents)

    def test_a_dry_run_takes_its_turn_and_shows_what_the_run_before_it_left(self):
        self.make_logs(TWENTY)
        contents = self.snapshot()
        first, release = self.start_held_at_december()
        dry = self.start("-dlzn", "logs", "14")
        self.wait_until_waiting(dry, "dry run")
        with open(release, "wb") as f:
            f.write(b"go\n")
        self.assertEqual(self.finish(first).status, 0)
        result = self.finish(dry)
        self.assertEqual(result.status, 0)
        self.assert_console(result, BANNER + INVENTORY + would_archive({1, 12})
                            + would_summary(0, 14))
        self.assertEqual(self.activity_log(), LOG_BANNER + month_log({1, 12})
                         + as_log(pruning(DECEMBER[:6])) + log_summary(6, 14))
        self.assert_archived_and_pruned(contents)

    def test_the_turn_ends_with_the_run_not_with_its_archiver(self):
        # The first run is killed while its archiver holds; the second must not wait for that
        # archiver, which outlives it.
        self.make_logs(TWENTY)
        contents = self.snapshot()
        first, release = self.start_held_at_december()
        os.kill(first.pid, signal.SIGKILL)
        self.assertEqual(first.wait(), -signal.SIGKILL)
        try:
            result = self.finish(self.start("-dlz", "logs", "14"))
        except subprocess.TimeoutExpired:
            self.fail("the second run waited for the killed run's archiver")
        self.assertEqual(result.status, 0)
        self.assert_console(result, BANNER + INVENTORY + month_reports({1, 12})
                            + pruning(DECEMBER[:6]) + summary(6, 14))
        with open(release, "wb") as f:
            f.write(b"go\n")
        # The archiver ends once released, and the console it shares with the killed run ends
        # with it.
        first.communicate(timeout=120)
        self.assert_archived_and_pruned(contents)


class lock_faults(fault_case):
    """strace makes tevrask's flock calls fail: its first is the try for the log directory's
    lock, its second the wait once the try found the lock held."""

    def hold_lock(self):
        """Holds the log directory's lock, as another run would, until the end of the test."""
        held = os.open(self.logs, os.O_RDONLY | os.O_DIRECTORY)
        self.addCleanup(os.close, held)
        fcntl.flock(held, fcntl.LOCK_EX)

    def test_a_lock_that_cannot_be_taken_stops_the_run_before_anything_is_touched(self):
        self.make_logs(TWENTY)
        self.stand_in()
        before = self.snapshot()
        for held in (False, True):
            if held:
                self.hold_lock()
            for name, reason in (("ENOLCK", b"No locks available"),
                                 ("EIO", b"Input/output error")):
                with self.subTest(held=held, error=name):
                    result = self.run_failing("flock", 2 if held else 1, "-dlz", "logs", "14",
                                              error=name)
                    self.assertEqual(result.status, 1)
                    self.assertEqual(result.stdout,
                                     plain(DIRECTORY_NOT_LOCKED % (b"logs", reason)))
                    self.assert_console(result, BANNER)
                    self.assertFalse(self.has_activity_log())
                    self.assertEqual(self.recorded_calls(), [])
                    self.assertEqual(self.snapshot(), before)

    def test_a_wait_that_ends_without_the_lock_stops_the_run(self):
        # A blocking flock answered "would block" has not got the lock, whether the try before it
        # found the lock held by another run or was itself answered so.
        self.make_logs(TWENTY)
        self.stand_in()
        before = self.snapshot()
        for held, failing_from in ((False, "1+"), (True, "2+")):
            if held:
                self.hold_lock()
            with self.subTest(held=held):
                result = self.run_failing("flock", failing_from, "-dlz", "logs", "14",
                                          error="EAGAIN")
                self.assertEqual(result.status, 1)
                self.assertEqual(result.stdout, plain(DIRECTORY_NOT_LOCKED % (
                    b"logs", b"Resource temporarily unavailable")))
                self.assert_console(result, BANNER)
                self.assertFalse(self.has_activity_log())
                self.assertEqual(self.recorded_calls(), [])
                self.assertEqual(self.snapshot(), before)

    def test_an_interrupted_lock_is_tried_again(self):
        self.make_logs(TWENTY)
        result = self.run_failing("flock", 1, "-dl", "logs", "14", error="EINTR")
        tail = pruning(DECEMBER[:6]) + summary(6, 14)
        self.assertEqual(result.status, 0)
        self.assertEqual(result.stdout, b"")
        self.assert_console(result, BANNER + INVENTORY + tail)
        self.assertEqual(self.activity_log(), LOG_BANNER + as_log(tail) + b"\r\n")
        self.assertEqual(self.files(), with_lol(TWENTY[6:]))


# A call for memory in the output of strace.
MEMORY_CALL = re.compile(rb"(brk|mmap)\(")


@harness.release_build_only
@harness.native_only("qemu-user makes the program's brk and mmap calls its own way")
class memory_faults(fault_case):
    def memory_points(self, due, *args):
        """The points of a run of tevrask with `args` (on a copy of the log directory) from which on
        every call for memory fails, one at each brk or mmap call that it makes from the read-back's
        open of the day log `due`, the first it reads back, to its first deletion: each as the
        numbers of the first brk and the first mmap call to fail, as strace counts them."""
        trial = os.path.join(self.cwd, b"trial")
        os.mkdir(trial)
        shutil.copytree(self.logs, os.path.join(trial, b"logs"))
        trace = os.path.join(self.cwd, b"trace")
        traced = self.run_tevrask("-o", trace, "-e", "trace=brk,mmap,openat,unlinkat",
                                  harness.TEVRASK, *args, program="strace", cwd=trial,
                                  env=self.traced_env())
        shutil.rmtree(trial)
        self.assertEqual(traced.status, 0, traced.console)
        counts = {b"brk": 0, b"mmap": 0}
        points, reading_back = [], False
        for line in read_bytes(trace).splitlines():
            if line.startswith(b"unlinkat("):
                break
            reading_back = reading_back or line.startswith(b'openat(3, "%s"' % due)
            call = MEMORY_CALL.match(line)
            if call:
                if reading_back:
                    points.append((counts[b"brk"] + 1, counts[b"mmap"] + 1))
                counts[call[1]] += 1
        os.unlink(trace)
        return points

    def test_memory_that_runs_out_in_the_read_back_stops_the_run(self):
        # The sweep of the read-back: brk fails from one call on, so that malloc asks mmap, which
        # fails too. Each run ends by its own rules, never aborted, with nothing deleted; a call
        # for memory that the read-back cannot do without is the stop.
        names = JANUARY[:3]
        self.make_logs(names)
        self.stand_in(exec_our_pkzip())
        points = self.memory_points(names[0], "-dlz", "logs", "2")
        self.assertNotEqual(points, [])
        stopped = []
        for brk, mmap in points:
            with self.subTest(brk=brk, mmap=mmap):
                before = self.fresh_logs(names)
                command = ["strace", "-o", "/dev/null",
                           "-e", "inject=brk:retval=0:when=%d+" % brk,
                           "-e", "inject=mmap:error=ENOMEM:when=%d+" % mmap,
                           harness.TEVRASK, "-dlz", "logs", "2"]
                result = self.run_tevrask(*command[1:], program=command[0],
                                          env=self.traced_env(), timeout=120)
                self.assertIn(result.status, (1, 2), result.console)
                self.assertEqual(day_files(self.snapshot()), day_files(before))
                if result.status == 1:
                    stopped.append((brk, mmap))
                    self.assertEqual(result.stdout, plain(MEMORY_EXHAUSTED))
                    self.assert_console(result, BANNER + INVENTORY + month_reports({1}))
        self.assertNotEqual(stopped, [], "no point of the sweep ran out of memory in the read-back")

    def test_memory_that_runs_out_in_the_zip_library_stops_the_run(self):
        # libzip's and zlib's allocations are small and come from memory that the C library holds,
        # out of the sweep's reach: here they fail from the Nth on, for each N until the run gets
        # through. Each run is the stop, never a verdict on the archive, with nothing deleted.
        failing_alloc = os.path.join(os.path.dirname(harness.TEVRASK), b"libfailing_alloc.so")
        if not os.path.exists(failing_alloc):
            self.skipTest("the failing allocations are built only for the native build without "
                          "sanitizers")
        names = JANUARY[:3]
        self.make_logs(names)
        self.assertEqual(self.run_z("-z", "logs", "65535", path=harness.SYSTEM_PATH).status, 0)
        self.stand_in()
        before = self.snapshot()
        for n in range(1, 1000):
            result = self.run_z("-dlz", "logs", "2",
                                extra_env={"LD_PRELOAD": os.fsdecode(failing_alloc),
                                           "FAILING_ALLOC_FROM": str(n)})
            if result.status == 0:
                break
            with self.subTest(failing_from=n):
                self.assertEqual((result.status, result.stdout), (1, plain(MEMORY_EXHAUSTED)),
                                 result.console)
                self.assert_console(result, BANNER + INVENTORY + month_reports({1}))
                self.assertEqual(self.snapshot(), before)
        self.assertGreater(n, 1, "no allocation of the zip library failed")
        self.assertEqual(result.status, 0, "the run never got through")
        self.assertEqual(self.files(), sorted(
            with_lol(names[1:]) + [zipfile_name(1), lock_file(1)]))


class closed_standard_streams(fault_case):
    def test_what_the_run_opens_never_takes_a_closed_streams_place(self):
        # Closed, a standard stream's descriptor would be the next one opened: the log
        # directory's, then the activity log's, which would get every console line.
        for closed in ("1>&- 2>&-", "0<&- 1>&- 2>&-"):
            with self.subTest(closed=closed):
                before = self.fresh_logs(TWENTY)
                result = self.run_tevrask("-c", 'exec "$0" "$@" ' + closed, harness.TEVRASK,
                                          "-dlz", "logs", "14", program="/bin/sh",
                                          env={"PATH": harness.SYSTEM_PATH, "LC_ALL": "C"},
                                          timeout=120)
                self.assertEqual(result.status, 0)
                self.assertEqual(self.activity_log(), LOG_BANNER + month_log({1, 12})
                                 + as_log(pruning(DECEMBER[:6])) + log_summary(6, 14))
                self.assertEqual(self.files(), sorted(
                    with_lol(TWENTY[6:]) + [zipfile_name(month) for month in (1, 12)]
                    + [lock_file(month) for month in (1, 12)]))
                for month in (1, 12):
                    self.assertEqual(self.archive_entries(self.archive(month)),
                                     {name: data for name, data in before.items()
                                      if name.startswith(b"%02d" % month)})


UNREADABLE = DIRECTORY_NOT_READ % (b"logs", b"Input/output error")


class listings_that_fail(fault_case):
    """A search of the open log directory that fails, at its start or at any later read, in the
    inventory, in a month's archiving or in the look at the directory's path, stops the run
    with the one line that says so and nothing deleted. tevrask runs under strace, which counts
    its own calls only, not its archiver's."""

    def make_fixture(self):
        """January's and March's files, none of February's, in a log directory made anew."""
        return self.fresh_logs([b"010126.LOG", b"010226.LOG", b"010326.LOG", b"030126.LOG"])

    def assert_stopped(self, result, before, console, log, archived):
        self.assertEqual(result.status, 1, result.console)
        self.assertEqual(result.stdout, b"")
        self.assert_console(result, BANNER + console)
        self.assertEqual(self.activity_log(), LOG_BANNER + log)
        self.assertEqual(day_files(self.snapshot()), before)
        self.assertEqual([name for name in self.files() if name.endswith(b".ZIP")], archived)

    def test_a_listing_that_fails_in_the_inventory_or_a_month_s_search(self):
        # The inventory reads the listing and then its end; January's search stops at its first
        # match; February's, with nothing to find, reads the listing and its end.
        updated = ZIPFILE_UPDATED % b"JANLOG.ZIP"
        january = ZIPPING + updated + ZIPPING
        cases = [
            (1, RETRIEVING, b"", []),
            (2, RETRIEVING, b"", []),
            (4, INVENTORY + january, as_log(updated), [b"JANLOG.ZIP"]),
            (5, INVENTORY + january, as_log(updated), [b"JANLOG.ZIP"]),
        ]
        for when, stage, log, archived in cases:
            with self.subTest(failing_read=when):
                before = self.make_fixture()
                result = self.run_failing("getdents64", when, "-dlz", "logs", "1")
                self.assert_stopped(result, before, stage + UNREADABLE, log + as_log(UNREADABLE),
                                    archived)

    def test_a_failing_look_at_the_directory_s_path(self):
        # Before and after January's archiver runs.
        self.make_fixture()
        looks = self.looks(["%stat", "%fstat"], b'"logs/"', "-dlz", "logs", "1")[:2]
        self.assertEqual(len(looks), 2)
        for (call, when), archived in zip(looks, ([], [b"JANLOG.ZIP"])):
            with self.subTest(call=call, when=when):
                before = self.make_fixture()
                result = self.run_failing(call, when, "-dlz", "logs", "1")
                self.assert_stopped(result, before, INVENTORY + ZIPPING + UNREADABLE,
                                    as_log(UNREADABLE), archived)

    def test_a_listing_that_breaks_half_way_in_the_archiver(self):
        # 3,000 January day logs: a read of the kernel's records takes 32 KiB, at 32 bytes a
        # name, so pkzip's second read of the listing fails with most names still unread.
        names = [b"01%02d%02d.LOG" % (n % 31 + 1, n // 31) for n in range(3000)]
        for name in names:
            self.write(name, b"day log " + name + b"\r\n")
        before = self.snapshot()
        real = os.fsdecode(our_pkzip())
        self.stand_in("exec " + " ".join(harness.failing("getdents64", 2, [real, '"$@"'])))
        result = self.run_z("-dlz", "logs", "14", extra_env=harness.TRACED)
        error = ZIPFILE_NOT_UPDATED % b"JANLOG.ZIP"
        # The night goes on, and keeps each due day log, which no archive gives back.
        kept = re.findall(pattern(plain(KEPT_NOT_UPDATED), rb"[0-9]{6}\.LOG", rb"JANLOG\.ZIP"),
                          result.console)
        self.assertEqual(result.status, 2)
        self.assertTrue(result.console.startswith(
            plain(BANNER + INVENTORY)
            + CANNOT_READ % (b"logs/JANLOG.ZIP", b"logs/", b"Input/output error")
            + plain(error + 11 * (ZIPPING + ERASER))), result.console[:2000])
        self.assertEqual(len(kept), 3000 - 14, result.console[-3000:])
        self.assertTrue(result.console.endswith(b"".join(kept) + plain(summary(0, 3000))))
        self.assertTrue(self.activity_log().startswith(LOG_BANNER + as_log(error)))
        self.assertEqual(self.snapshot(), before)


if __name__ == "__main__":
    harness.main("--tevrask")
