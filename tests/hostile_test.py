#!/usr/bin/env python3
"""End-to-end tests of what other programs may leave in a log directory: hostile names, symbolic
links, a directory swapped during the run, paths longer than the system's limit, and what another
user puts at the names of a run of root's. The cases of another user need root."""

import os
import pwd
import shutil
import stat
import subprocess
import tempfile
import unittest
import zipfile

import harness
from harness import (BANNER, DIRECTORY_NOT_OPENED, DIRECTORY_REPLACED, ERASER, INVENTORY,
                     KEPT_NOT_UPDATED,
                     LOCK_FILE_NOT_A_FILE, LOCK_FILE_NOT_OPENED, LOG_BANNER, LOG_NOT_OPENED,
                     LOG_REFUSED_LINK, LOG_REFUSED_NOT_PLAIN, LOG_REFUSED_SEVERAL_NAMES,
                     LEFT_NOT_PLAIN_FILE, LEFT_READ_ONLY, LOGFILE_NOT_REMOVED,
                     LOGON_LIST_NOT_REMOVED, NOT_PLAIN_FILE,
                     NOT_THE_LOG_DIRECTORY, REMOVED_LOGFILE, SYMBOLIC_LINK, TWENTY,
                     ZIPFILE_NOT_UPDATED, ZIPFILE_UPDATED, ZIPPING, archive_case, as_log,
                     log_summary, lol, month_log, month_reports, our_pkzip, plain, pruning,
                     read_bytes, removed_report, summary, zipfile_name)


class hostile_names(archive_case):
    def test_any_name_is_found_ordered_archived_and_deleted_as_it_is(self):
        # Each name, and how every line shows it: its control characters as "?", so that no
        # name makes a line of its own; one that is not UTF-8 keeps its other bytes.
        shown = {
            b"01 with spaces.LOG": b"01 with spaces.LOG",
            b"01\nnewline.LOG": b"01?newline.LOG",
            b"01\ttab.LOG": b"01?tab.LOG",
            b"01\x1b[2J\x1b[31mescape.LOG": b"01?[2J?[31mescape.LOG",
            b"01\rreturn.LOG": b"01?return.LOG",
            b"01\x7f\x9b\xc2\x9binvalid \xff\xfe.LOG": b"01?\x9b\xc2\x9binvalid \xff\xfe.LOG",
            b"01-rf .LOG": b"01-rf .LOG",
            b"01 -ex.LOG": b"01 -ex.LOG",
            b"01" + b"x" * 249 + b".LOG": b"01" + b"x" * 249 + b".LOG",
            b"010126.LOG": b"010126.LOG",
            b"010226.LOG": b"010226.LOG",
        }
        hostile = list(shown)[:-2]
        self.assertEqual(len(hostile[-1]), 255)
        dated = [b"010126.LOG", b"010226.LOG"]
        self.make_logs(hostile + dated)
        # Without a month in front a name is no day log, however it reads.
        self.write(b"-rf .LOG", b"no day log")
        before = self.snapshot()
        # Everything goes but the newest undated name, which is kept.
        keep = sorted(hostile)[-1]
        pruned = dated + sorted(hostile)[:-1]

        result = self.run_z("-dlz", "logs", "1", path=harness.SYSTEM_PATH)
        self.assertEqual(result.status, 0, result.console)
        # Off a terminal the screen puts LOL over the last three.
        reports = pruning(shown[name] for name in pruned)
        self.assertEqual(result.console, plain(BANNER + INVENTORY + month_reports({1}) + reports
                                               + summary(len(pruned), 1)))
        self.assertEqual(self.activity_log(), LOG_BANNER + as_log(ZIPFILE_UPDATED % b"JANLOG.ZIP")
                         + as_log(reports) + log_summary(10, 1))
        # pkzip's lock file for the archive stays beside it.
        self.assertEqual(self.files(), sorted([keep, lol(keep), b"-rf .LOG", b"JANLOG.ZIP",
                                               b".JANLOG.ZIP.lock"]))
        self.assert_nothing_lost(before)
        # January's archive holds every 01 file with its bytes; the "-" name is in no month.
        with zipfile.ZipFile(os.fsdecode(self.archive(1))) as z:
            # Names that are not UTF-8 are stored as they are, which zipfile reads as CP437.
            names = sorted(i.filename.encode("utf-8" if i.flag_bits & 0x800 else "cp437")
                           for i in z.infolist())
            january = sorted(n for n in hostile + dated if n.startswith(b"01"))
            self.assertEqual(names, sorted(january + [lol(n) for n in january]))
        self.assertEqual(subprocess.run(["unzip", "-tqq", self.archive(1)]).returncode, 0)


def journal_run(case, args, names_stream, path=None):
    """Runs tevrask with `args`, the stream `names_stream` ("stdout" or "stderr") a file that
    JOURNAL_STREAM names as systemd names the journal's, the other a pipe. Returns the status, what
    the file got and what the pipe got."""
    with tempfile.TemporaryFile() as journal:
        st = os.fstat(journal.fileno())
        env = {"PATH": path or harness.SYSTEM_PATH, "LC_ALL": "C.UTF-8",
               "JOURNAL_STREAM": "%d:%d" % (st.st_dev, st.st_ino)}
        other = "stderr" if names_stream == "stdout" else "stdout"
        done = case.run_tevrask(*args, env=env, timeout=120,
                                **{names_stream: journal, other: subprocess.PIPE})
        journal.seek(0)
        return done.status, journal.read(), done.stdout if other == "stdout" else done.console


class names_that_would_make_lines(archive_case):
    """A name's control characters are "?" on every channel, so that no name makes a line, or a
    journal line of the priority it chooses, that tevrask did not write."""

    # Each name, and how every line shows it.
    SHOWN = {
        b"01\r\n<3>forged.LOG": b"01??<3>forged.LOG",
        b"01\x1b[31mescape.LOG": b"01?[31mescape.LOG",
        b"01nel\xc2\x85.LOG": b"01nel?.LOG",
        b"01caf\xc3\xa9 \xe2\x88\x99.LOG": b"01caf\xc3\xa9 \xe2\x88\x99.LOG",
        b"010126.LOG": b"010126.LOG",
        b"010226.LOG": b"010226.LOG",
    }

    def test_the_console_and_the_activity_log_show_control_characters_as_question_marks(self):
        # The nightly run, each name archived and deleted, then one whose deletions fail.
        self.make_logs(self.SHOWN)
        dated = [b"010126.LOG", b"010226.LOG"]
        names = dated + sorted(name for name in self.SHOWN if name not in dated)
        pruned = names[:-1]
        status, console, stdout = journal_run(self, ["-dlz", "logs", "1"], "stderr")
        self.assertEqual((status, stdout), (0, b""))
        shown = [self.SHOWN[name] for name in pruned]
        reports = pruning(shown)
        self.assertEqual(console, plain(BANNER + INVENTORY + month_reports({1}) + reports
                                        + summary(len(pruned), 1)))
        self.assertEqual(self.activity_log(), LOG_BANNER + month_log({1}) + as_log(reports)
                         + log_summary(len(pruned), 1))
        os.unlink(os.path.join(self.cwd, b"TEVRASK.LOG"))
        for name in pruned:
            self.write(name, b"day log again")
            self.make_read_only(os.path.join(self.logs, name))
        status, console, stdout = journal_run(self, ["-l", "logs", "1"], "stderr")
        self.assertEqual((status, stdout), (2, b""))
        failed = [LOGFILE_NOT_REMOVED % (name, LEFT_READ_ONLY) for name in shown]
        # On the journal the error lines carry its error priority, and a name's "<3>" stays
        # inside its line.
        self.assertEqual(console, plain(BANNER + INVENTORY)
                         + b"".join(b"<3>" + plain(line) for line in failed)
                         + plain(summary(0, len(names))))
        self.assertEqual(self.activity_log(), LOG_BANNER + as_log(b"".join(failed))
                         + log_summary(0, len(names)))

    def test_standard_output_shows_control_characters_as_question_marks(self):
        status, stdout, console = journal_run(self, ["-l", b"logs\n<3>gone\x1b[2J", "1"], "stdout")
        self.assertEqual((status, console), (1, plain(BANNER)))
        self.assertEqual(stdout, b"<3>" + plain(DIRECTORY_NOT_OPENED % (
            b"logs?<3>gone?[2J", b"No such file or directory")))


class symbolic_links(archive_case):
    def test_links_are_never_deleted_archived_or_followed(self):
        outside = os.path.join(self.cwd, b"outside")
        os.mkdir(outside)
        with open(os.path.join(outside, b"secret"), "wb") as f:
            f.write(b"not a log")
        self.make_logs([b"010326.LOG", b"010426.LOG", b"010526.LOG"])
        os.unlink(os.path.join(self.logs, b"010326.LOL"))
        links = {
            b"010126.LOG": os.path.join(outside, b"secret"),
            b"010226.LOG": outside,
            b"010226.LOL": b"/nonexistent",
            b"010326.LOL": os.path.join(outside, b"secret"),
        }
        for name, target in links.items():
            os.symlink(target, os.path.join(self.logs, name))

        result = self.run_z("-dlz", "logs", "1", path=harness.SYSTEM_PATH)
        self.assertEqual(result.status, 2, result.console)
        self.assert_console(result, BANNER + INVENTORY + month_reports({1})
                            + REMOVED_LOGFILE % b"010326.LOG"
                            + LOGON_LIST_NOT_REMOVED % (b"010326.LOG", b"LOL", LEFT_NOT_PLAIN_FILE)
                            + pruning([b"010426.LOG"]) + summary(2, 1))
        for name, target in links.items():
            self.assertEqual(os.readlink(os.path.join(self.logs, name)), target)
        self.assertEqual(read_bytes(os.path.join(outside, b"secret")), b"not a log")
        self.assertEqual(os.listdir(outside), [b"secret"])
        with zipfile.ZipFile(os.fsdecode(self.archive(1))) as z:
            self.assertEqual(sorted(z.namelist()), ["010326.LOG", "010426.LOG", "010426.LOL",
                                                    "010526.LOG", "010526.LOL"])

    def test_a_directory_swapped_during_the_run_stops_it_before_any_deletion(self):
        # The archiver moves the log directory away and puts a link to a decoy in its place.
        decoy = os.path.join(self.cwd, b"decoy")
        os.mkdir(decoy)
        names = [b"010126.LOG", b"010226.LOG", b"010326.LOG"]
        for name in names + [lol(n) for n in names]:
            with open(os.path.join(decoy, name), "wb") as f:
                f.write(b"decoy")
        self.make_logs(names)
        before = self.snapshot()
        decoy_before = self.snapshot(decoy)
        self.stand_in("mv logs moved && ln -s decoy logs")

        result = self.run_z("-dlz", "logs", "1")
        self.assertEqual(result.status, 1, result.console)
        self.assert_console(result, BANNER + INVENTORY + ZIPPING + DIRECTORY_REPLACED)
        self.assertEqual(self.activity_log(), LOG_BANNER + as_log(DIRECTORY_REPLACED))
        self.assertEqual(self.snapshot(decoy), decoy_before)
        self.assertEqual(self.snapshot(os.path.join(self.cwd, b"moved")), before)

    def test_a_directory_gone_from_its_path_during_the_run_stops_it_before_any_deletion(self):
        # The archiver moves the log directory away, and leaves nothing or a file at its path.
        names = [b"010126.LOG", b"010226.LOG", b"010326.LOG"]
        replaced = DIRECTORY_REPLACED
        moved = os.path.join(self.cwd, b"moved")
        for left in ("mv logs moved", "mv logs moved && echo file > logs"):
            with self.subTest(stand_in=left):
                for made in (moved, self.logs, os.path.join(self.cwd, b"TEVRASK.LOG")):
                    if os.path.isdir(made):
                        shutil.rmtree(made)
                    elif os.path.exists(made):
                        os.unlink(made)
                os.mkdir(self.logs)
                self.make_logs(names)
                before = self.snapshot()
                self.stand_in(left)
                result = self.run_z("-dlz", "logs", "1")
                self.assertEqual(result.status, 1, result.console)
                self.assert_console(result, BANNER + INVENTORY + ZIPPING + replaced)
                self.assertEqual(self.activity_log(), LOG_BANNER + as_log(replaced))
                self.assertEqual(self.snapshot(moved), before)


    def test_a_directory_swapped_only_while_our_archiver_runs_is_refused_by_it(self):
        # The path names another directory while pkzip runs and the log directory again when
        # it has ended: only pkzip itself can tell, by the identity tevrask gives it.
        names = [b"010126.LOG", b"010226.LOG", b"010326.LOG"]
        self.make_logs(names)
        before = self.snapshot()
        real = os.fsdecode(our_pkzip())
        self.stand_in("mv logs logs.real && mkdir logs && echo new > logs/010426.LOG\n"
                      f'"{real}" "$@"; status=$?\n'
                      "rm -r logs && mv logs.real logs && exit $status")

        result = self.run_z("-dlz", "logs", "1")
        self.assertEqual(result.status, 2, result.console)
        self.assertEqual(result.console, plain(BANNER + INVENTORY)
                         + NOT_THE_LOG_DIRECTORY % b"logs/"
                         + plain(ZIPFILE_NOT_UPDATED % b"JANLOG.ZIP" + 11 * (ZIPPING + ERASER)
                                 + b"".join(KEPT_NOT_UPDATED % (name, b"JANLOG.ZIP")
                                            for name in names[:2]) + summary(0, 3)))
        self.assertEqual(self.snapshot(), before)


class long_paths(harness.tevrask_case):
    def deep_directory(self, length):
        """Makes directories below the working directory, nested until the relative path is
        longer than `length`; returns that path and a descriptor of the deepest one."""
        fd = os.open(self.cwd, os.O_RDONLY)
        relative = b"."
        while len(relative) <= length:
            os.mkdir(b"d" * 200, dir_fd=fd)
            deeper = os.open(b"d" * 200, os.O_RDONLY, dir_fd=fd)
            os.close(fd)
            fd = deeper
            relative += b"/" + b"d" * 200
        return relative, fd

    def test_a_path_longer_than_the_limit_is_refused_and_touches_nothing(self):
        relative, fd = self.deep_directory(4096)
        os.mkdir(b"logs", dir_fd=fd)
        for name in (b"010126.LOG", b"010226.LOG"):
            os.close(os.open(b"logs/" + name, os.O_CREAT | os.O_WRONLY, dir_fd=fd))
        try:
            # From the top the path is too long to open, relative or absolute: the run stops.
            for directory in (relative + b"/logs", os.path.abspath(self.cwd + relative[1:]) + b"/logs"):
                with self.subTest(length=len(directory)):
                    result = self.run_tevrask("-dlz", directory, "1")
                    self.assertEqual(result.status, 1)
                    self.assertEqual(result.stdout, plain(DIRECTORY_NOT_OPENED
                                                          % (directory, b"File name too long")))
                    self.assert_console(result, BANNER)
                    self.assertFalse(self.has_activity_log())
            self.assertEqual(sorted(os.listdir(os.path.join(b"/proc/self/fd", b"%d" % fd)
                                               + b"/logs")), [b"010126.LOG", b"010226.LOG"])
            # From a working directory deeper than the limit, a short path works, and the
            # activity log lands there.
            result = self.run_tevrask("-l", "logs", "1",
                                      env={"PATH": harness.SYSTEM_PATH, "LC_ALL": "C"},
                                      preexec_fn=lambda: os.fchdir(fd))
            self.assertEqual(result.status, 0, result.console)
            removed = REMOVED_LOGFILE % b"010126.LOG"
            self.assert_console(result, BANNER + INVENTORY + removed + summary(1, 1))
            log = os.open(b"TEVRASK.LOG", os.O_RDONLY, dir_fd=fd)
            with os.fdopen(log, "rb") as f:
                self.assertIn(as_log(removed), f.read())
        finally:
            os.close(fd)


NOBODY = pwd.getpwnam("nobody")
# The board's user owns the data directory and the log directory in it.
BOARD_USER = dict(user=NOBODY.pw_uid, group=NOBODY.pw_gid, extra_groups=[])

# The sample is TWENTY with its logon list files; the run keeps January 5 to 8.
KEEP = 4
DUE = TWENTY[:-KEEP]
LOCK = b".JANLOG.ZIP.lock"
# A name of the form of pkzip's hidden copy of January's archive, as a killed run leaves it.
COPY = b".JANLOG.ZIP.pkzip-AbC123"
# Each name that the board's user may make, in the data directory (TEVRASK.LOG) or in the log
# directory.
NAMES = (b"TEVRASK.LOG", b"JANLOG.ZIP", b"DECLOG.ZIP", COPY, LOCK, b"010126.LOG", b"010126.LOL")
# What nobody puts at a name. Linux's fs.protected_hardlinks (1 on Debian) lets nobody hard-link
# only a file of root's that it may read and write: root's shared file. A hard link to root's
# private file, which nobody can make only where that protection is off, root plants itself.
NOT_PLAIN = ("symbolic link", "FIFO", "directory")
HARD_LINKS = ("hard link", "root's hard link")
KINDS = NOT_PLAIN + HARD_LINKS
RUN_TIME_LIMIT = 60  # seconds; a run that takes longer hangs

LOG_REFUSED = plain(LOG_NOT_OPENED)
LOL_NOT_REMOVED = LOGON_LIST_NOT_REMOVED % (b"010126.LOG", b"LOL", LEFT_NOT_PLAIN_FILE)
LOCK_REFUSED = LOCK_FILE_NOT_OPENED % (b"logs/JANLOG.ZIP", b"logs/.JANLOG.ZIP.lock", b"%s")
# The line that refuses a name of a kind, where one does: the activity log's on standard output,
# which stops the run at once; pkzip's on the console, which stops it at that month's archive; the
# logon list file's in the console's terminal form, after which the run goes on. Every other row
# is a complete run that goes by what is there.
REFUSED = {
    (b"TEVRASK.LOG", "symbolic link"): LOG_REFUSED % LOG_REFUSED_LINK,
    (b"TEVRASK.LOG", "FIFO"): LOG_REFUSED % LOG_REFUSED_NOT_PLAIN,
    (b"TEVRASK.LOG", "directory"): LOG_REFUSED % LOG_REFUSED_NOT_PLAIN,
    (b"TEVRASK.LOG", "hard link"): LOG_REFUSED % LOG_REFUSED_SEVERAL_NAMES,
    (b"TEVRASK.LOG", "root's hard link"): LOG_REFUSED % LOG_REFUSED_SEVERAL_NAMES,
    (b"JANLOG.ZIP", "symbolic link"): SYMBOLIC_LINK % b"logs/JANLOG.ZIP",
    (b"JANLOG.ZIP", "FIFO"): NOT_PLAIN_FILE % b"logs/JANLOG.ZIP",
    (b"JANLOG.ZIP", "directory"): NOT_PLAIN_FILE % b"logs/JANLOG.ZIP",
    (b"DECLOG.ZIP", "symbolic link"): SYMBOLIC_LINK % b"logs/DECLOG.ZIP",
    (b"DECLOG.ZIP", "FIFO"): NOT_PLAIN_FILE % b"logs/DECLOG.ZIP",
    (b"DECLOG.ZIP", "directory"): NOT_PLAIN_FILE % b"logs/DECLOG.ZIP",
    (LOCK, "symbolic link"): LOCK_REFUSED % b"Too many levels of symbolic links",
    (LOCK, "FIFO"): LOCK_FILE_NOT_A_FILE % (b"logs/JANLOG.ZIP", b"logs/.JANLOG.ZIP.lock"),
    (LOCK, "directory"): LOCK_REFUSED % b"Is a directory",
    (b"010126.LOL", "symbolic link"): LOL_NOT_REMOVED,
    (b"010126.LOL", "FIFO"): LOL_NOT_REMOVED,
    (b"010126.LOL", "directory"): LOL_NOT_REMOVED,
}


def root_zip(path, mode, text):
    """Makes at `path` a file of root's of the `mode`: a ZIP archive of one entry, root.txt, that
    holds `text`, so that where a run takes it for an archive it updates it."""
    with zipfile.ZipFile(os.fsdecode(path), "w") as z:
        z.writestr("root.txt", text)
    os.chmod(path, mode)


def state_of_file(path):
    """What must not change in root's file: its bytes, mode, owner and group."""
    st = os.stat(path)
    return read_bytes(path), st.st_mode, st.st_uid, st.st_gid


def look(path):
    """What is at `path`, no link followed: its type, file, owner, and a link's target or a
    directory's names."""
    st = os.lstat(path)
    held = os.readlink(path) if stat.S_ISLNK(st.st_mode) else None
    if stat.S_ISDIR(st.st_mode):
        held = sorted(os.listdir(path))
    return stat.S_IFMT(st.st_mode), st.st_ino, st.st_uid, held


def entries(path):
    with zipfile.ZipFile(os.fsdecode(path)) as z:
        return {os.fsencode(info.filename): z.read(info) for info in z.infolist()}


def expected_run(name, kind):
    """The exit status, standard output, console and activity log (None when TEVRASK.LOG is the
    row's name) of the row of `name` and `kind`, the months whose archives it makes, and the day
    logs and logon list files it deletes."""
    refused = REFUSED.get((name, kind))
    if name == b"TEVRASK.LOG":
        return 1, refused, plain(BANNER), None, set(), set()
    if refused and name != b"010126.LOL":
        # That month is not updated, the other is, and the night goes on: the due day logs of
        # the month not updated stay, the others go.
        month = 12 if name == b"DECLOG.ZIP" else 1
        made = {1, 12} - {month}
        zipfile = zipfile_name(month)
        error = ZIPFILE_NOT_UPDATED % zipfile
        other = ZIPFILE_UPDATED % zipfile_name(min(made))
        before, after = ((b"", 10 * (ZIPPING + ERASER) + ZIPPING + other) if month == 1 else
                         (ZIPPING + other + 10 * (ZIPPING + ERASER), b""))
        kept = [d for d in DUE if d[:2] == b"%02d" % month]
        gone = [d for d in DUE if d not in kept]
        reports = b"".join(KEPT_NOT_UPDATED % (d, zipfile) if d in kept
                           else b"".join(removed_report(d)) for d in DUE)
        done = reports + summary(len(gone), KEEP + len(kept))
        logged = as_log(error) + month_log(made) if month == 1 else month_log(made) + as_log(error)
        return (2, b"", plain(BANNER + INVENTORY + before + ZIPPING) + refused + plain(error + after
                                                                                  + done),
                LOG_BANNER + logged + as_log(reports) + log_summary(len(gone), KEEP + len(kept)),
                made, set(gone) | {lol(d) for d in gone})
    # A day log's name that holds no plain file holds no day log.
    due = [d for d in DUE if d != name or kind in HARD_LINKS]
    reports = pruning(due)
    if refused:
        reports = reports.replace(removed_report(b"010126.LOG")[1], refused)
    return (2 if refused else 0, b"",
            plain(BANNER + INVENTORY + month_reports({1, 12}) + reports + summary(len(due), KEEP)),
            LOG_BANNER + month_log({1, 12}) + as_log(reports) + log_summary(len(due), KEEP),
            {1, 12}, set(due) | {lol(d) for d in due})


@unittest.skipUnless(os.geteuid() == 0, "only root can run tevrask in a directory of nobody's")
class names_of_another_user(harness.tevrask_case):
    """Root runs the nightly `tevrask -dlz logs 4` in the board's data directory, as a sysop does
    with sudo: that directory and its log directory are nobody's, the board's user. Nobody has put
    at one of the names of the run a symbolic link to root's private file (root's, mode 0600, in a
    directory of root's alone), a hard link to root's file, a FIFO or a directory."""

    def make_row(self, row, name, kind):
        """The row's own directory, with root's private and shared files and the board's data
        directory, whose log directory (self.logs) holds the sample; `name` holds what `kind`
        says. Returns the data directory, what is at `name`, and the sample's files."""
        top = os.path.join(self.cwd, b"%d" % row)
        os.makedirs(os.path.join(top, b"root"), 0o700)
        self.private = os.path.join(top, b"root", b"backup.zip")
        root_zip(self.private, 0o600, "root's own\n")
        # A directory that nobody may enter but not list, with a file that nobody may write.
        os.makedirs(os.path.join(top, b"shared"), 0o711)
        self.shared = os.path.join(top, b"shared", b"shared.zip")
        root_zip(self.shared, 0o666, "root's shared\n")
        board = os.path.join(top, b"board")
        self.logs = os.path.join(board, b"logs")
        os.makedirs(self.logs)
        self.make_logs(TWENTY)
        for made in [board, self.logs] + [os.path.join(self.logs, n) for n in self.files()]:
            os.chown(made, NOBODY.pw_uid, NOBODY.pw_gid)
        at = os.path.join(board if name == b"TEVRASK.LOG" else self.logs, name)
        if os.path.exists(at):
            os.unlink(at)
        sample = self.snapshot()
        if kind == "root's hard link":
            os.link(self.private, at)
        else:
            command = {"symbolic link": ["ln", "-s", self.private, at],
                       "hard link": ["ln", self.shared, at],
                       "FIFO": ["mkfifo", at], "directory": ["mkdir", at]}[kind]
            # The system's own PATH: nobody may not reach the test run's.
            subprocess.run(command, env={"PATH": "/usr/bin:/bin"}, check=True, **BOARD_USER)
        return board, at, sample

    def test_nothing_of_root_s_is_touched_nothing_hangs_and_nothing_is_lost(self):
        os.chmod(self.cwd, 0o755)  # nobody must reach the rows' directories
        rows = [(name, kind) for name in NAMES for kind in KINDS]
        for row, (name, kind) in enumerate(rows):
            with self.subTest(name=name, kind=kind):
                board, at, sample = self.make_row(row, name, kind)
                roots = {path: state_of_file(path) for path in (self.private, self.shared)}
                planted = look(at)
                linked = self.private if kind == "root's hard link" else self.shared

                result = harness.run_bounded([harness.TEVRASK, "-dlz", "logs", "%d" % KEEP],
                                             RUN_TIME_LIMIT, board, harness.ENVIRONMENT)
                self.assertIsNotNone(result, "the run outlasted %d s" % RUN_TIME_LIMIT)
                status, stdout, console, log, months, deleted = expected_run(name, kind)
                self.assertEqual((result.status, result.stdout, result.console),
                                 (status, stdout, console))
                if log is not None:
                    self.assertEqual(read_bytes(os.path.join(board, b"TEVRASK.LOG")), log)
                for path, state in roots.items():
                    self.assertEqual(state_of_file(path), state, path)
                self.assert_nothing_lost(sample, directory=self.logs)

                # Each month's archive holds its sample's files, and root's file only where it
                # was at a day log's or a logon list file's name, or at the archive's own.
                archives = {zipfile_name(m) for m in months}
                for month in months:
                    archive = os.path.join(self.logs, zipfile_name(month))
                    want = {n: data for n, data in sample.items() if n[:2] == b"%02d" % month}
                    if kind in HARD_LINKS and name[:2] == b"%02d" % month:
                        want[name] = read_bytes(linked)
                    if kind in HARD_LINKS and name == zipfile_name(month):
                        want.update(entries(linked))
                    self.assertEqual(entries(archive), want, archive)
                # What nobody put there stays as it was, but for a plain file at a day log's or a
                # logon list file's name, deleted as one, at a copy's name, removed as a killed
                # run's leftover, and at an archive's name, taken for the archive and replaced.
                left = set(sample) - deleted | archives | {b".%s.lock" % a for a in archives}
                removed = kind in HARD_LINKS and name in (b"010126.LOG", b"010126.LOL", COPY)
                if name != b"TEVRASK.LOG" and not removed:
                    left.add(name)
                self.assertEqual(self.files(), sorted(left))
                if not removed and name not in archives:
                    self.assertEqual(look(at), planted)


if __name__ == "__main__":
    harness.main("--tevrask")
