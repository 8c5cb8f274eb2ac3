#!/usr/bin/env python3
"""The fault sweep: a nightly `tevrask -dlz logs 14` run in which one system call of tevrask, or of
one of its pkzip runs, fails at one of its occurrences, each run with another call, occurrence or
error. After each run nothing of the log directory is lost, no archive is damaged, nothing is left
there but the archives and pkzip's own files, the exit status and the summary tell the truth, and
a clean run afterwards brings the directory to what a clean run would have made.

strace injects the errors (`-e inject=CALL:error=ERRNO:when=N`). It counts each system call in
each process on its own, so tevrask is traced without -f and each pkzip run through a stand-in on
PATH that starts the real one under strace for one archive only. A first run, traced in the same
way, finds which occurrences there are. The sweep is for the release build: the sanitizers' own
calls would shift the counts."""

import concurrent.futures
import datetime
import functools
import multiprocessing
import os
import re
import shutil
import subprocess
import sys
import zipfile
import zlib

import harness
from harness import (LOG_NOT_WRITTEN, MONTHS, REMOVED_DAYS, REMOVED_LOGFILE, REMOVED_LOGON_LIST,
                     REMOVED_NO_DAYS, ZIPFILE_NOT_UPDATED, archive_case, lol, our_pkzip, pattern,
                     plain, words)

# Each call that the sweep makes fail, with the errors Linux returns from it: EIO wherever a file
# system can return it, ENOSPC where a block or a name is allocated, EINTR where a wait is
# interrupted and the program must retry, EMFILE and EACCES for opens (EACCES also for the check
# that the archive may be written), ENOLCK for a lock, and the failures of starting a process;
# EINVAL from a file system that cannot rename without replacing. The third column are the
# errors of an open that creates.
FAULTS = [
    ("openat", "EIO EACCES EMFILE", "ENOSPC"),
    ("read", "EIO", ""),
    ("pread64", "EIO", ""),
    ("write", "EIO ENOSPC", ""),
    ("pwrite64", "EIO ENOSPC", ""),
    ("fsync", "EIO ENOSPC", ""),
    ("fdatasync", "EIO ENOSPC", ""),
    ("close", "EIO", ""),
    ("renameat2", "EIO ENOSPC EINVAL", ""),
    ("renameat", "EIO ENOSPC", ""),
    ("linkat", "EIO ENOSPC", ""),
    ("unlinkat", "EIO", ""),
    ("getdents64", "EIO", ""),
    ("newfstatat", "EIO EACCES", ""),
    ("statx", "EIO EACCES", ""),
    ("fstat", "EIO", ""),
    ("access", "EIO EACCES", ""),
    ("flock", "ENOLCK EINTR", ""),
    ("fchmod", "EIO", ""),
    ("fchown", "EIO", ""),
    ("faccessat2", "EIO EACCES", ""),
    ("fgetxattr", "EIO", ""),
    ("fsetxattr", "EIO ENOSPC", ""),
    ("fremovexattr", "EIO", ""),
    ("getrandom", "EINTR", ""),
    ("clone3", "EAGAIN ENOMEM ENOSYS", ""),
    ("clone", "EAGAIN ENOMEM", ""),
    ("vfork", "EAGAIN ENOMEM", ""),
    ("wait4", "EINTR", ""),
]
TRACED = ",".join(call for call, _, _ in FAULTS)
# The calls whose arguments name files; strace's when= counts to 65535.
NAMING = {"openat", "newfstatat", "statx", "access", "renameat2", "renameat", "linkat",
          "unlinkat"}
LAST_COUNTED = 65535

ARGUMENTS = ("-dlz", "logs", "14")
TIME_LIMIT = 30  # seconds a run may take before it counts as hung
# The exit statuses of a complete run: 0 when everything was done, 2 when a month's archive was
# not updated, a due file is still there or the activity log could not be written. A month that
# was not updated no longer stops the run: the other months are archived and the pruning deletes
# what the archives give back.
COMPLETE = (0, 2)
MONTH = b"(?:" + b"|".join(MONTHS) + b")"
ARCHIVE = re.compile(MONTH + rb"LOG\.ZIP")
# What pkzip may leave in the log directory beside the archives: the lock files, and the hidden
# copies of a run that failed, which the next run on the archive removes.
PKZIP_FILE = re.compile(rb"\." + MONTH + rb"LOG\.ZIP\.(?:lock|pkzip-[A-Za-z0-9]{6})")
DAY_FILE = re.compile(rb"(?:0[1-9]|1[0-2])[0-3][0-9][0-9][0-9]\.LO[GL]")
# The summary's two lines on the plain console: removed and kept, or kept alone.
SUMMARY = re.compile(rb"^(?:%s|%s)$" % (pattern(plain(REMOVED_DAYS).strip(b"\n")),
                                       pattern(plain(REMOVED_NO_DAYS).strip(b"\n"))), re.M)
# How the console's lines of the files deleted begin.
REMOVALS = (words(REMOVED_LOGFILE), words(REMOVED_LOGON_LIST))
SYSCALL = re.compile(r"^([a-z0-9_]+)\(")
STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')


def day_logs(first, last):
    day, days = first, []
    while day <= last:
        days.append(day)
        day += datetime.timedelta(days=1)
    return days


def day_log_name(day):
    return day.strftime("%m%d%y.LOG").encode()


def make_day_file(directory, name, content, day):
    """A file of the board's day `day`, last written at 23:59 of it."""
    path = os.path.join(directory, name)
    with open(path, "wb") as f:
        f.write(content)
    stamp = datetime.datetime.combine(day, datetime.time(23, 59)).timestamp()
    os.utime(path, (stamp, stamp))


def day_log_text(name, lines):
    return b"".join(b"%s %05d user %d logged on at node %d\r\n" % (name[:6], n, n % 17, n % 4)
                    for n in range(lines))


def entries(path):
    """Name -> bytes of every entry of the archive at `path`, once zipfile finds it sound."""
    try:
        with zipfile.ZipFile(os.fsdecode(path)) as z:
            damaged = z.testzip()
            if damaged is None:
                return {os.fsencode(info.filename): z.read(info) for info in z.infolist()}
    except (zipfile.BadZipFile, zlib.error) as error:
        damaged = error
    raise AssertionError("%s is damaged: %s" % (os.fsdecode(path), damaged))


def numbered_calls(trace):
    """(call, n, line) for each system call in one process's strace output, in their order: the
    call's name, which of its occurrences it is (from 1, as strace's when= counts them), and the
    line."""
    counts = {}
    for line in trace.splitlines():
        call = SYSCALL.match(line)
        if call:
            n = counts[call[1]] = counts.get(call[1], 0) + 1
            yield call[1], n, line


def occurrences(trace):
    """Call -> {occurrence number: whether it creates a file} of the occurrences to sweep in one
    process's strace output: the first, the second and the last of each call, and each one that
    names a file of the log directory (an archive, its hidden copy or lock file, a day log or a
    logon list file) or creates, replaces or deletes a file."""
    counts, chosen = {}, {}
    for call, n, line in numbered_calls(trace):
        counts[call] = n
        creates = (call == "openat" and "O_CREAT" in line) or call in ("renameat2", "renameat",
                                                                        "linkat", "unlinkat")
        names = call in NAMING and any(
            ARCHIVE.fullmatch(base) or PKZIP_FILE.fullmatch(base) or DAY_FILE.fullmatch(base)
            for base in (os.path.basename(os.fsencode(s)) for s in STRING.findall(line)))
        if n <= 2 or creates or names:
            chosen.setdefault(call, {})[n] = creates
    for call, last in counts.items():
        chosen[call].setdefault(last, False)
    return {call: {n: creates for n, creates in found.items() if n <= LAST_COUNTED}
            for call, found in chosen.items()}


def sweep_cases(process, trace):
    """(process, call, occurrence, error) for each error of each occurrence to sweep."""
    found = occurrences(trace)
    for call, errors, creating_errors in FAULTS:
        for n, creates in sorted(found.get(call, {}).items()):
            for error in errors.split() + (creating_errors.split() if creates else []):
                yield process, call, n, error


def inject(call, n, effect, trace):
    """strace, to run a program whose `n`th `call` has the `effect` that strace's inject= gives it
    (error=EIO fails it, signal=SIGSTOP stops the program right after it), writing the calls of
    that kind to the file `trace`."""
    return ["strace", "-o", os.fsdecode(trace), "-e", "trace=" + call,
            "-e", "inject=%s:%s:when=%d" % (call, effect, n)]


def discovery(trace):
    """strace, to run a program writing each of its calls that the sweep may make fail, with
    their strings, to the file `trace`."""
    return ["strace", "-o", os.fsdecode(trace), "-s", "256", "-e", "trace=" + TRACED]


# The pkzip first on PATH: the real one, traced into the directory FAULT_TRACES when that is set,
# or with FAULT_EFFECT on its FAULT_WHEN-th FAULT_CALL when its archive is FAULT_ARCHIVE, as
# inject() and discovery() have them; plainly otherwise.
STAND_IN = """#!/bin/sh
if [ -n "$FAULT_TRACES" ]; then
  exec strace -o "$FAULT_TRACES/${2##*/}" -s 256 -e trace=%(calls)s '%(pkzip)s' "$@"
fi
case "$2" in
*/"$FAULT_ARCHIVE")
  exec strace -o "$FAULT_TRACE" -e trace="$FAULT_CALL" \\
    -e inject="$FAULT_CALL:$FAULT_EFFECT:when=$FAULT_WHEN" '%(pkzip)s' "$@"
esac
exec '%(pkzip)s' "$@"
"""


class night_case(archive_case):
    """Nightly runs on copies of a fixture, a board's log directory and its activity log that the
    test makes in `self.fixture`, with the stand-in pkzip of STAND_IN first on PATH; and the
    checks of what a night that went wrong leaves and of the clean night after it."""

    def setUp(self):
        super().setUp()
        self.fixture = os.path.join(self.cwd, b"fixture")
        # One stand-in for every run, written before any runs: a script being written while
        # another thread starts a program could be held open for writing by that program until
        # its exec, and would then fail to run (ETXTBSY). The environment says what it does.
        with open(os.path.join(self.bin, b"pkzip"), "w") as f:
            f.write(STAND_IN % {"calls": TRACED, "pkzip": os.fsdecode(our_pkzip())})
        os.chmod(os.path.join(self.bin, b"pkzip"), 0o755)

    def place(self, name):
        """A new directory `name` of the test holding a copy of the fixture."""
        top = os.path.join(self.cwd, name)
        shutil.copytree(self.fixture, top, symlinks=True)
        return top

    def environment(self, stand_in=None, programs=None):
        """The environment of a night: the directory `programs` (by default the stand-in's) first
        on PATH, then the system's programs, the C locale, and the variables `stand_in` that tell
        the stand-in what to do."""
        return {"PATH": os.fsdecode(programs or self.bin) + ":" + harness.SYSTEM_PATH,
                "LC_ALL": "C", **(stand_in or {})}

    def night(self, top, arguments=ARGUMENTS, wrapper=(), stand_in=None, programs=None):
        """Runs tevrask (under `wrapper`) in `top` in the environment() of `stand_in` and
        `programs`; its process group is killed when it outlasts the time limit. The run_result,
        or None for a hang."""
        return harness.run_bounded([*wrapper, harness.TEVRASK, *arguments], TIME_LIMIT, top,
                                   self.environment(stand_in, programs))

    def reference(self, arguments=ARGUMENTS, programs=None, name=b"reference"):
        """The log directory after one clean run in the new directory `name`, as archive_state
        has it."""
        top = self.place(name)
        result = self.night(top, arguments, programs=programs)
        self.assertEqual(result.status, 0, result.console)
        return archive_state(os.path.join(top, b"logs"))

    def assert_archives_kept(self, before_logs, logs):
        """Each archive in `logs` is sound and holds every entry that it held in `before_logs`,
        as it was or with its file's new bytes, and nothing else is new in `logs` but pkzip's own
        files. Returns the snapshot of `logs`."""
        before = self.snapshot(before_logs)
        now = self.snapshot(logs)
        for name in now:
            if ARCHIVE.fullmatch(name):
                archived = entries(os.path.join(logs, name))
                if name in before:
                    # An entry stays as it was, or holds its file's new bytes.
                    for entry, data in entries(os.path.join(before_logs, name)).items():
                        self.assertIn(archived.get(entry), (data, before.get(entry)),
                                      b"%s: entry %s lost or changed" % (name, entry))
            else:
                self.assertTrue(name in before or PKZIP_FILE.fullmatch(name),
                                b"%s is new in the log directory" % name)
        return now

    def assert_clean_rerun(self, top, arguments, clean, orphans=(), programs=None):
        """A clean run in `top`, with the archiver of `programs`, brings the log directory to
        `clean`, the state that a clean run makes, but for the `orphans` it leaves. Returns its
        run_result."""
        again = self.night(top, arguments, programs=programs)
        self.assertIsNotNone(again, "the clean run afterwards outlasted %d s" % TIME_LIMIT)
        self.assertIn(again.status, COMPLETE, b"the clean run afterwards: " + again.console)
        state = archive_state(os.path.join(top, b"logs"))
        self.assertEqual({name: data for name, data in state.items() if name not in orphans},
                         clean, "the clean run afterwards left another state")
        return again


class fault_sweep(night_case):
    def make_night(self, top):
        """A board's log directory on the night of January 4, 2026: the day logs and logon list
        files of December 6 to January 4 (the 25th without one); December's archive as the run of
        December 13 left it, with December 1 to 5, since pruned; December 10 written to since; the
        leftovers of a killed pkzip run; and an activity log."""
        logs = os.path.join(top, b"logs")
        os.makedirs(logs)
        archived = datetime.date(2025, 12, 13)
        for day in day_logs(datetime.date(2025, 12, 1), datetime.date(2026, 1, 4)):
            name = day_log_name(day)
            make_day_file(logs, name, day_log_text(name, 20 + day.day * 3), day)
            if day.day != 25:
                make_day_file(logs, lol(name), b"%s logons\r\n" % name[:6], day)
            if day == archived:
                done = subprocess.run([our_pkzip(), "-ex", b"logs/DECLOG.ZIP", b"logs/12*.*"],
                                      cwd=top, capture_output=True)
                self.assertEqual(done.returncode, 0, done.stderr)
        for day in day_logs(datetime.date(2025, 12, 1), datetime.date(2025, 12, 5)):
            for name in (day_log_name(day), lol(day_log_name(day))):
                os.remove(os.path.join(logs, name))
        make_day_file(logs, b"121025.LOG", day_log_text(b"121025", 200), archived)
        make_day_file(logs, b".DECLOG.ZIP.lock", b"", archived)
        make_day_file(logs, b".DECLOG.ZIP.q7Rt2x", b"PK\3\4 cut short", archived)
        with open(os.path.join(top, b"TEVRASK.LOG"), "wb") as f:
            f.write(harness.LOG_BANNER + harness.as_log(harness.ZIPFILE_UPDATED % b"DECLOG.ZIP")
                    + harness.log_summary(0, 13))

    def discover(self):
        """Process -> its strace output, of a clean run of the fixture: "tevrask", and each
        archive's name for its pkzip run."""
        top = self.place(b"discovery")
        traces = os.path.join(top, b"traces")
        os.mkdir(traces)
        result = self.night(top, wrapper=discovery(os.path.join(traces, b"tevrask")),
                            stand_in={"FAULT_TRACES": os.fsdecode(traces)})
        self.assertEqual(result.status, 0, result.console)
        found = {os.fsdecode(name): harness.read_bytes(os.path.join(traces, name)).decode("latin-1")
                 for name in os.listdir(traces)}
        self.assertGreater(len(found), 2, "no pkzip run traced")
        return found

    def run_case(self, case, arguments, clean):
        """Makes the run of one (process, call, occurrence, error), then the clean one, and checks
        both: None, or what went wrong."""
        process, call, n, error = case
        top = self.place(b"case-%s-%s-%d-%s" % (process.encode(), call.encode(), n,
                                                 error.encode()))
        trace = os.path.join(top, b"injected")
        try:
            if process == "tevrask":
                result = self.night(top, arguments,
                                    wrapper=inject(call, n, "error=" + error, trace))
            else:
                result = self.night(top, arguments, stand_in={
                    "FAULT_ARCHIVE": process, "FAULT_TRACE": os.fsdecode(trace),
                    "FAULT_CALL": call, "FAULT_EFFECT": "error=" + error, "FAULT_WHEN": "%d" % n})
            # The run reached the occurrence that the discovery found: the case is not void.
            self.assertTrue(os.path.exists(trace)
                            and b" (INJECTED)\n" in harness.read_bytes(trace), "no call failed")
            self.check_night(top, arguments, result, clean)
            return None
        except Exception as failure:  # each case's own, whatever it is, said with its case
            return failure_text(failure)
        finally:
            shutil.rmtree(top)

    def check_night(self, top, arguments, result, clean):
        """What every night leaves, however it went; then a clean run brings the log directory to
        `clean`, the state that a clean run makes."""
        self.assertIsNotNone(result, "the run outlasted %d s" % TIME_LIMIT)
        logs = os.path.join(top, b"logs")
        before_logs = os.path.join(self.fixture, b"logs")
        before = self.snapshot(before_logs)
        self.assert_nothing_lost({name: data for name, data in before.items()
                                  if DAY_FILE.fullmatch(name)}, directory=logs)
        now = self.assert_archives_kept(before_logs, logs)
        journal = os.path.join(top, b"TEVRASK.LOG")
        self.assertTrue(harness.read_bytes(journal).startswith(
            harness.read_bytes(os.path.join(self.fixture, b"TEVRASK.LOG"))),
            "TEVRASK.LOG lost lines")
        self.assert_truthful(result, before, now, arguments)
        # A logon list file that the run could not delete after its day log is no longer any
        # run's business (the README says to delete it by hand); the console said so.
        orphans = {lol(name) for name in before if name.endswith(b".LOG") and name not in now
                   and lol(name) in now
                   and any(lol(name) in line and not line.startswith(REMOVALS)
                           for line in result.console.splitlines())}
        self.assert_clean_rerun(top, arguments, clean, orphans)

    def assert_truthful(self, result, before, now, arguments):
        """A complete run's status only when each due deletion was done or has a line of its own,
        2 when one was not, or a month's archive was not updated, any other only when nothing was
        deleted (a stop, or a program that could not start); a summary whose counts are those on
        the disk. A run that went on past a month that was not updated kept, and said, each due
        file that its archive did not give back (assert_nothing_lost has the archives' part)."""
        context = b"status %d, console:\n%s" % (result.status, result.console)
        logs = sorted((name for name in before if name.endswith(b".LOG")), key=dated)
        left = [name for name in logs if name in now]
        summary = [(removed or b"0", kept or kept_alone)
                   for removed, kept, kept_alone in SUMMARY.findall(result.console)]
        for line in result.console.splitlines():
            if line.startswith(REMOVALS):
                self.assertNotIn(line.split()[-1], now, b"a removal that was none; " + context)
        if result.status in COMPLETE:
            due = logs[:-int(arguments[2])]
            with_lol = "d" in arguments[0]
            undone = [name for name in due if name in now or (with_lol and lol(name) in now)]
            unwritten = words(LOG_NOT_WRITTEN) in result.console
            not_updated = words(ZIPFILE_NOT_UPDATED) in result.console
            self.assertEqual(result.status, 2 if undone or unwritten or not_updated else 0,
                             b"the status is not what was done; " + context)
            lines = [line for line in result.console.splitlines()
                     if not line.startswith(REMOVALS)]
            for name in due:
                said = [line for line in lines if name in line]
                self.assertTrue(name not in now or said, b"%s kept in silence; " % name + context)
                if with_lol and lol(name) in before:
                    self.assertTrue(lol(name) not in now or said
                                    or any(lol(name) in line for line in lines),
                                    b"%s kept in silence; " % lol(name) + context)
            self.assertEqual(summary, [(b"%d" % (len(logs) - len(left)), b"%d" % len(left))],
                             b"the summary is not the disk's; " + context)
        else:
            self.assertEqual({name: now.get(name) for name in before if DAY_FILE.fullmatch(name)},
                             {name: data for name, data in before.items()
                              if DAY_FILE.fullmatch(name)},
                             b"a stop after deletions; " + context)
            self.assertTrue(not summary or summary == [(b"0", b"%d" % len(logs))],
                            b"the summary is not the disk's; " + context)

    def sweep(self, cases, arguments, clean):
        """Runs the cases in parallel, and fails with each that went wrong."""
        outcomes = list(zip(cases, in_parallel(
            functools.partial(self.run_case, arguments=arguments, clean=clean), cases)))
        print("%d runs, %d failed" % (len(outcomes), sum(1 for _, o in outcomes if o)),
              file=sys.stderr)
        for case, outcome in outcomes:
            if outcome is not None:
                with self.subTest(case="%s %s when=%d %s" % case):
                    self.fail(outcome)

    def test_each_call_of_a_nightly_run_fails_in_turn(self):
        self.make_night(self.fixture)
        clean = self.reference()
        cases = [case for process, trace in sorted(self.discover().items())
                 for case in sweep_cases(process, trace)]
        self.assertTrue(any(case[0] == "DECLOG.ZIP" for case in cases))
        self.assertTrue(any(case[1] == "unlinkat" for case in cases))
        self.sweep(cases, ARGUMENTS, clean)

    def test_a_listing_of_3000_day_logs_that_breaks_after_its_first_read(self):
        logs = os.path.join(self.fixture, b"logs")
        os.makedirs(logs)
        january = [datetime.date(year, 1, day) for year in range(1969, 2066)
                   for day in range(1, 32)][:3000]
        for day in january:
            make_day_file(logs, day_log_name(day), b"day log %s\r\n" % day_log_name(day), day)
        with open(os.path.join(self.fixture, b"TEVRASK.LOG"), "wb"):
            pass
        arguments = ("-z", "logs", "14")
        self.sweep([("JANLOG.ZIP", "getdents64", 2, "EIO")], arguments, self.reference(arguments))


def in_parallel(function, items):
    """function(item) for each of `items`, in their order, called in processes forked from this
    one, one a processor that the test may run on, so that no item's checks wait for another's:
    threads would take turns on the interpreter."""
    global forked_function
    forked_function = function
    workers = len(os.sched_getaffinity(0))
    with concurrent.futures.ProcessPoolExecutor(
            workers, mp_context=multiprocessing.get_context("fork")) as pool:
        return list(pool.map(call_forked_function, items))


forked_function = None  # set by in_parallel before it forks its workers


def call_forked_function(item):
    return forked_function(item)


def failure_text(failure):
    """What an exception that ended one case says, shortened: an assertion's own message, or
    any other exception's type and message."""
    if not isinstance(failure, AssertionError):
        failure = "%s: %s" % (type(failure).__name__, failure)
    return shortened(str(failure))


def shortened(text, most=1500):
    """`text`, its middle left out when it is longer than `most` characters."""
    if len(text) <= most:
        return text
    return text[:most // 2] + " [...] " + text[-most // 2:]


def dated(name):
    """The order of day logs: by year (69 to 99 before 00 to 68), month and day."""
    year = int(name[4:6])
    return (year < 69, year, name[:4])


def archive_state(logs):
    """What a run leaves in the log directory: name -> bytes of each file, each archive by its
    entries' names and bytes."""
    state = {}
    for name in sorted(os.listdir(logs)):
        path = os.path.join(logs, name)
        state[name] = entries(path) if ARCHIVE.fullmatch(name) else harness.read_bytes(path)
    return state


if __name__ == "__main__":
    harness.main("--tevrask")
