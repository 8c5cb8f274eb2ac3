"""The end-to-end cases that tevrask passes alike on Linux and on Windows, each body written once:
mixins that tests/tevrask_test.py (tests/archive_test.py for option z's) and tests/windows_test.py
put before their own case classes.
The case class says what differs: the option prefix (`prefix`), the separator (`separator`),
standard output's line ends (`stdout_text`), how tevrask runs (`run_program`) and how a file is
made read-only (`make_read_only`); where one system has more kinds of a fixture than the other, a
method of the case class adds them."""

import os
import shutil
import subprocess
import zipfile
import zlib

from harness import (BANNER, DECEMBER, DIRECTORY_NOT_OPENED, INVENTORY, JANUARY, KEPT_ENCRYPTED,
                     KEPT_NO_ENTRY, KEPT_OTHER_NAME, KEPT_SPECIAL_ENTRY, KEPT_UNKNOWN_METHOD,
                     LEFT_READ_ONLY, LOGFILE_NOT_REMOVED, LOGON_LIST_NOT_REMOVED, LOG_BANNER,
                     LOG_NOT_OPENED, LOG_REFUSED_NOT_PLAIN, LOG_REFUSED_SEVERAL_NAMES,
                     LOL_NOT_INTACT, NOT_INTACT, PKZIP_NOT_FOUND, REMOVED_LOGFILE,
                     REMOVED_LOGON_LIST, TWENTY, WOULD_KEEP_READ_ONLY_LOGFILE,
                     WOULD_KEEP_READ_ONLY_LOGON_LIST, WOULD_KEEP_UNDELETABLE_LOGON_LIST,
                     WOULD_REMOVE_LOGFILE, WOULD_REMOVE_LOGON_LIST, as_log, day_files, log_summary,
                     lol, plain, pruning, read_bytes, rename_in_local_header, replace_entries,
                     same_crc32, summary, with_lol, would_archive, would_remove, would_summary)


def forms(*command_lines):
    """The command lines, each once: with the prefix "-" some of them are the same."""
    unique = []
    for command_line in command_lines:
        if command_line not in unique:
            unique.append(command_line)
    return unique


class retention:
    """The day logs found, kept and deleted. The case class makes what only its system has: a
    logon list file that cannot be deleted (make_undeletable(name), whose line then gives the reason
    UNDELETABLE) and files named like day
    logs that are none (make_uncounted()); each returns path -> bytes of the files outside the log
    directory that must stay as they are."""

    def test_keeps_the_newest_day_logs_across_the_year_boundary(self):
        p = self.prefix
        reports = pruning(DECEMBER[:6])
        command_lines = forms([p + "dl"], ["-dl"], [p + "d", p + "l"], [p + "D", "-L"])
        for options in command_lines:
            with self.subTest(options=options):
                self.make_logs(TWENTY)
                result = self.run_program(*options, "logs", "14")
                self.assertEqual(result.status, 0)
                self.assertEqual(result.stdout, b"")
                self.assert_console(result, BANNER + INVENTORY + reports + summary(6, 14))
                self.assertEqual(self.files(), with_lol(TWENTY[6:]))
        self.assertEqual(self.activity_log(),
                         len(command_lines) * (LOG_BANNER + as_log(reports) + log_summary(6, 14)))

    def test_failed_deletions_are_reported_and_the_run_goes_on(self):
        # 122025.LOG read-only, 122125.LOG without its logon list file (a day on which nobody
        # logged on: no line of its own), 122225.LOL one that cannot be deleted, and a kept day
        # log's logon list file read-only, which is never touched.
        self.make_logs(TWENTY)
        self.make_read_only(os.path.join(self.logs, b"122025.LOG"))
        os.unlink(os.path.join(self.logs, b"122125.LOL"))
        outside = self.make_undeletable(b"122225.LOL")
        self.make_read_only(os.path.join(self.logs, b"010826.LOL"))

        result = self.run_program(self.prefix + "dl", "logs", "17")
        console = (LOGFILE_NOT_REMOVED % (b"122025.LOG", LEFT_READ_ONLY)
                   + REMOVED_LOGON_LIST % (b"122025.LOG", b"LOL")
                   + REMOVED_LOGFILE % b"122125.LOG"
                   + REMOVED_LOGFILE % b"122225.LOG"
                   + LOGON_LIST_NOT_REMOVED % (b"122225.LOG", b"LOL", self.UNDELETABLE))
        self.assert_run(result, 2, console, 2, 18)
        kept = TWENTY[3:]
        self.assertEqual(self.files(), sorted([b"122025.LOG", b"122225.LOL"] + with_lol(kept)))
        for path, content in outside.items():
            self.assertEqual(read_bytes(path), content)

    def test_only_plain_day_logs_are_found(self):
        self.make_logs([b"010126.log", b"010226.LOG"])
        # Named like day logs, and sorting before the real ones, but none of them a day log: a
        # directory, and what make_uncounted makes.
        os.mkdir(os.path.join(self.logs, b"010100.LOG"))
        outside = self.make_uncounted()
        for name in [b".010104.LOG", b"01.LOGS", b"LOG", b"010126.LOG.bak", b"010126.LO"]:
            self.write(name, b"other")
        before = self.files()

        result = self.run_program(self.prefix + "d", "logs", "1")
        self.assertEqual(result.status, 0)
        self.assert_console(result, BANNER + INVENTORY + pruning([b"010126.log"]) + summary(1, 1))
        self.assertEqual(self.files(), [n for n in before if n not in (b"010126.log", b"010126.lol")])
        for path, content in outside.items():
            self.assertEqual(read_bytes(path), content)

    def make_deep_logs(self):
        """Makes the log directory thirty levels below the case's own, with three day logs;
        returns its path from the current directory, as this system writes it, longer than 300."""
        deep = self.logs
        for _ in range(30):
            deep = os.path.join(deep, b"directory")
        os.makedirs(deep)
        self.logs = deep
        self.make_logs(JANUARY[:3])
        relative = os.path.relpath(deep, self.cwd).replace(b"/", self.separator.encode())
        self.assertGreater(len(relative), 300)
        return relative


class command_line:
    """Runs stopped by their command lines. The case class's more_unopenable_directories() makes
    the log directories that only its system cannot open and returns them as (the directory as
    typed, the reason said)."""

    def assert_usage_stops(self, cases, banner):
        """Each (arguments, standard output, console error) of `cases` stops the run with status 1
        and those bytes (standard output's lines ended as the system ends them), the console
        beginning with `banner`, having touched nothing."""
        self.make_logs(TWENTY)
        before = self.files()
        for args, stdout, console in cases:
            with self.subTest(args=args):
                result = self.run_program(*args)
                self.assertEqual(result.status, 1)
                self.assertEqual(result.stdout, self.stdout_text(stdout))
                self.assert_console(result, banner + console)
                self.assertEqual(self.files(), before)
                self.assertFalse(self.has_activity_log())

    def test_a_log_directory_that_cannot_be_opened_stops_the_run(self):
        self.make_logs([b"010126.LOG"])
        separator = self.separator
        cases = [
            ("missing", b"No such file or directory"),
            ("logs" + separator + "010126.LOG", b"Not a directory"),
            ("missing" + separator + "logs", b"No such file or directory"),
        ] + self.more_unopenable_directories()
        before = self.files()
        for options in ("d", "dl", "dlz", "dlzn"):
            for directory, reason in cases:
                with self.subTest(options=options, directory=directory):
                    result = self.run_program(self.prefix + options, directory, "14")
                    self.assertEqual(result.status, 1)
                    self.assertEqual(result.stdout, self.stdout_text(
                        plain(DIRECTORY_NOT_OPENED % (directory.encode(), reason))))
                    self.assert_console(result, BANNER)
                    self.assertEqual(self.files(), before)
                    self.assertFalse(self.has_activity_log())


class quiet:
    def test_a_night_with_nothing_to_say_writes_no_console_byte(self):
        p = self.prefix
        reports = pruning(DECEMBER[:6])
        for options in forms([p + "dlq"], [p + "q", "-dl"], ["-DLQ"], [p + "dl", p + "q"]):
            with self.subTest(options=options):
                shutil.rmtree(self.logs)
                os.mkdir(self.logs)
                self.make_logs(TWENTY)
                result = self.run_program(*options, "logs", "14")
                self.assertEqual(result.status, 0)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.console, b"")
                self.assertEqual(self.activity_log(),
                                 LOG_BANNER + as_log(reports) + log_summary(6, 14))
                self.assertEqual(self.files(), with_lol(TWENTY[6:]))
                os.unlink(os.path.join(self.cwd, b"TEVRASK.LOG"))

    def test_only_the_error_line_of_a_read_only_day_log_is_shown(self):
        self.make_logs(TWENTY)
        self.make_read_only(os.path.join(self.logs, b"122025.LOG"))
        result = self.run_program(self.prefix + "dlq", "logs", "19")
        error = LOGFILE_NOT_REMOVED % (b"122025.LOG", LEFT_READ_ONLY)
        self.assertEqual(result.status, 2)
        self.assertEqual(result.stdout, b"")
        self.assert_console(result, error)
        self.assertEqual(self.activity_log(), LOG_BANNER + as_log(error)
                         + as_log(REMOVED_LOGON_LIST % (b"122025.LOG", b"LOL"))
                         + log_summary(0, 20))
        self.assertEqual(self.files(), sorted([b"122025.LOG"] + with_lol(TWENTY[1:])))


class activity_log:
    def test_runs_append_blocks_after_whatever_the_file_holds(self):
        path = os.path.join(self.cwd, b"TEVRASK.LOG")
        with open(path, "wb") as f:
            f.write(b"last line without a break\x1a")
        self.make_logs(JANUARY[:2])
        self.run_program(self.prefix + "l", "logs", "1")
        self.run_program(self.prefix + "l", "logs", "1")
        self.assertEqual(self.activity_log(),
                         b"last line without a break\x1a" + LOG_BANNER
                         + as_log(REMOVED_LOGFILE % b"010126.LOG") + log_summary(1, 1)
                         + LOG_BANNER + log_summary(0, 1))
        self.assertFalse(os.path.exists(os.path.join(self.logs, b"TEVRASK.LOG")))

    def unopenable_logs(self, path, target):
        """Kind -> a function that puts at `path` what no activity log can be opened at, for the
        kinds of every system, and the reason that the run's line gives; a link it makes points
        at `target`."""
        def read_only():
            with open(path, "wb") as f:
                f.write(b"old block\r\n")
            self.make_read_only(path)

        def hard_link():
            with open(target, "wb") as f:
                f.write(b"old block\r\n")
            os.link(target, path)

        return {"directory": (lambda: os.mkdir(path), LOG_REFUSED_NOT_PLAIN),
                "read-only file": (read_only, b"Permission denied"),
                "hard link": (hard_link, LOG_REFUSED_SEVERAL_NAMES)}

    def test_a_log_that_cannot_be_opened_stops_the_run(self):
        path = os.path.join(self.cwd, b"TEVRASK.LOG")
        target = os.path.join(self.cwd, b"elsewhere.LOG")
        kinds = self.unopenable_logs(path, target)
        self.make_logs(TWENTY)
        before = self.files()
        for options in ("dl", "dlz"):
            for kind, (make, reason) in kinds.items():
                with self.subTest(options=options, kind=kind):
                    make()
                    result = self.run_program(self.prefix + options, "logs", "14")
                    self.assertEqual(result.status, 1)
                    self.assertEqual(result.stdout,
                                     self.stdout_text(plain(LOG_NOT_OPENED % reason)))
                    self.assert_console(result, BANNER)
                    self.assertEqual(self.files(), before)
                    if kind == "hard link":
                        self.assertEqual(read_bytes(target), b"old block\r\n")
                        os.unlink(target)
                    self.assertFalse(os.path.lexists(target))
                    if kind == "read-only file":
                        self.assertEqual(self.activity_log(), b"old block\r\n")
                    if kind == "directory":
                        os.rmdir(path)
                    else:
                        os.unlink(path)


class read_back:
    """Under z a file goes only when its archive, read back, gives back its very bytes, from an
    entry that is what it says. The archive is our pkzip's, changed as the test says between the
    first night, which deletes nothing, and the next, on which pkzip keeps the entries of the
    files that did not change. The case class runs tevrask with our pkzip: run_archiving(*args)."""

    def archived_then_changed(self, change):
        """Four day logs of January archived, their archive then changed by `change(archive,
        snapshot)`; the next night, which is to delete three of them, and the snapshot of the log
        directory before it."""
        self.make_logs(JANUARY[:4])
        self.assertEqual(self.run_archiving(self.prefix + "z", "logs", "65535").status, 0)
        before = self.snapshot()
        change(os.path.join(self.logs, b"JANLOG.ZIP"), before)
        return self.run_archiving(self.prefix + "dlz", "logs", "1"), before

    def assert_first_two_kept(self, result, before, line=NOT_INTACT):
        """The first day log's entry and the second's logon list file's gave nothing back: the
        first said by `line`."""
        reports = (line % (JANUARY[0], b"JANLOG.ZIP")
                   + LOL_NOT_INTACT % (JANUARY[1], b"JANLOG.ZIP") + pruning(JANUARY[2:3]))
        self.assert_run(result, 2, reports, 1, 3, months={1})
        self.assert_nothing_lost(day_files(before))
        self.assertEqual(self.files(), [b".JANLOG.ZIP.lock"]
                         + with_lol(JANUARY[:2] + JANUARY[3:4]) + [b"JANLOG.ZIP"])

    def test_other_bytes_of_the_file_s_size_and_crc_32_give_nothing_back(self):
        forged = [JANUARY[0], lol(JANUARY[1])]

        def forge(archive, before):
            replace_entries(archive, {name: same_crc32(before[name]) for name in forged})

        result, before = self.archived_then_changed(forge)
        self.assert_first_two_kept(result, before)
        with zipfile.ZipFile(os.fsdecode(os.path.join(self.logs, b"JANLOG.ZIP"))) as z:
            for name in forged:
                info = z.getinfo(os.fsdecode(name))
                self.assertEqual((info.file_size, info.CRC, info.compress_type),
                                 (len(before[name]), zlib.crc32(before[name]), zipfile.ZIP_STORED))
                self.assertNotEqual(z.read(info), before[name])

    def test_an_entry_whose_local_header_names_another_file_gives_nothing_back(self):
        renamed = [JANUARY[0], lol(JANUARY[1])]

        def rename(archive, before):
            for name in renamed:
                rename_in_local_header(archive, name, b"X" + name[1:])

        result, before = self.archived_then_changed(rename)
        self.assert_first_two_kept(result, before, KEPT_OTHER_NAME)
        with zipfile.ZipFile(os.fsdecode(os.path.join(self.logs, b"JANLOG.ZIP"))) as z:
            for name in renamed:
                with self.assertRaisesRegex(zipfile.BadZipFile, "differ"):
                    z.read(os.fsdecode(name))


# The ways in which a case of verdicts.test_each_kept_file_says_why puts the first due day log,
# or its logon list file, into its month's archive: the extra options of 7-Zip, or a
# zipfile.ZipInfo's own fields, or None for no entry.
SEVEN_ZIP_DEFLATE64 = ["-mm=Deflate64"]
SEVEN_ZIP_LZMA = ["-mm=LZMA"]
SEVEN_ZIP_ENCRYPTED = ["-psecret"]


def day_log_text(name):
    return b"".join(b"%s: user %d logged on\r\n" % (name, n) for n in range(200))


class verdicts:
    """A due file that its archive does not give back is kept with the reason that the read-back
    found. Each case's archive is made by the test, with 7-Zip and Python's zipfile, before a
    night whose archiver writes nothing; the case class runs tevrask with such an archiver:
    run_idle_archiving(*args)."""

    def make_archive(self, name, how, data=None):
        """January's archive of the four day logs of January and their logon list files, each
        in an entry of its own, but for `name`, put there as `how` says (7-Zip's options, a
        zipfile.ZipInfo's fields, or None for no entry), with `data` in place of its bytes."""
        archive = os.path.join(self.logs, b"JANLOG.ZIP")
        if isinstance(how, list):
            subprocess.run(["7z", "a", "-tzip", *how, "JANLOG.ZIP", os.fsdecode(name)],
                           cwd=self.logs, check=True, capture_output=True)
        with zipfile.ZipFile(os.fsdecode(archive), "a") as z:
            for member in with_lol(JANUARY[:4]):
                if member == name and not isinstance(how, dict):
                    continue
                info = zipfile.ZipInfo(os.fsdecode(member), (2026, 1, 1, 0, 0, 0))
                info.external_attr = 0o100644 << 16
                info.create_system = 3
                info.compress_type = zipfile.ZIP_DEFLATED
                data_of = read_bytes(os.path.join(self.logs, member))
                if member == name:
                    for field, value in how.items():
                        setattr(info, field, value)
                    data_of = data if data is not None else data_of
                z.writestr(info, data_of)

    def test_each_kept_file_says_why(self):
        first = JANUARY[0]
        entry_says = {
            "no entry": (first, None, None, KEPT_NO_ENTRY),
            "a symbolic link's entry":
                (first, {"external_attr": 0o120777 << 16}, None, KEPT_SPECIAL_ENTRY),
            "other bytes of its size": (first, {}, b"x" * len(day_log_text(first)), NOT_INTACT),
        }
        entry_cannot_be_read = {
            "Deflate64": (first, SEVEN_ZIP_DEFLATE64, KEPT_UNKNOWN_METHOD),
            "LZMA": (first, SEVEN_ZIP_LZMA, KEPT_UNKNOWN_METHOD),
            "encrypted": (first, SEVEN_ZIP_ENCRYPTED, KEPT_ENCRYPTED),
            "its logon list file in LZMA": (lol(first), SEVEN_ZIP_LZMA, KEPT_UNKNOWN_METHOD),
            "its logon list file encrypted": (lol(first), SEVEN_ZIP_ENCRYPTED, KEPT_ENCRYPTED),
        }
        cases = {**{what: (name, how, data, line % (first, b"JANLOG.ZIP"))
                    for what, (name, how, data, line) in entry_says.items()},
                 **{what: (name, how, None, line % (first, b"JANLOG.ZIP", name))
                    for what, (name, how, line) in entry_cannot_be_read.items()}}
        for what, (name, how, data, line) in cases.items():
            with self.subTest(archive=what):
                self.fresh_logs(JANUARY[:4])
                # Long enough that 7-Zip compresses it rather than storing it.
                self.write(name, day_log_text(name))
                self.make_archive(name, how, data)
                before = self.snapshot()
                result = self.run_idle_archiving(self.prefix + "dlz", "logs", "1")
                self.assert_run(result, 2, line + pruning(JANUARY[1:3]), 2, 2, months={1})
                self.assert_nothing_lost(day_files(before))
                self.assertEqual(self.snapshot(), {name: data for name, data in before.items()
                                                   if name[:4] not in (b"0102", b"0103")})


class dry_run:
    """Option n: what the night would do, said on the console, and nothing changed. The case class
    runs tevrask with our pkzip where it finds it, run_archiving(*args), and where it finds none,
    run_without_archiver(*args)."""

    def untouched(self):
        """What a dry run leaves as it is: every plain file of the log directory and of the current
        directory, hidden ones too, with its bytes; what each directory holds; and the log
        directory's modification time, which a file made there, even for a moment, changes."""
        return (self.snapshot(), self.snapshot(self.cwd), self.files(), self.files(self.cwd),
                os.stat(self.logs).st_mtime_ns)

    def assert_dry_runs(self, run, cases):
        """Each (arguments, console lines) of `cases`, run by `run`, ends with status 0, says the
        banner, the lines and nothing on standard output, and leaves everything as it was."""
        before = self.untouched()
        for args, lines in cases:
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.status, 0, result.console)
                self.assertEqual(result.stdout, b"")
                self.assert_console(result, lines)
                self.assertEqual(self.untouched(), before)

    def test_a_dry_run_shows_the_night_and_changes_nothing(self):
        p = self.prefix
        # Last night's archives and activity log; tonight one more day log.
        self.make_logs(TWENTY)
        self.assertEqual(self.run_archiving(p + "lz", "logs", "65535").status, 0)
        self.make_logs([b"010926.LOG"])
        due = DECEMBER[:7]
        night = BANNER + INVENTORY
        self.assert_dry_runs(self.run_archiving, [
            ([p + "n", "logs", "14"], night + would_remove(due, lols=False) + would_summary(7, 14)),
            ([p + "dn", "logs", "14"], night + would_remove(due) + would_summary(7, 14)),
            ([p + "dlzn", "logs", "14"], night + would_archive({1, 12}) + would_remove(due)
             + would_summary(7, 14, archived=True)),
            ([p + "d", "logs", p + "L", "14", "-N"], night + would_remove(due)
             + would_summary(7, 14)),
            ([p + "dlzn", "logs", "65535"], night + would_archive({1, 12}) + would_summary(0, 21)),
            ([p + "nq", "logs", "14"], b""),
            ([p + "dlznq", "logs", "14"], b""),
        ])

    def test_files_that_the_night_could_not_delete_are_said_as_errors(self):
        p = self.prefix
        self.make_logs(JANUARY[:4])
        self.make_read_only(os.path.join(self.logs, JANUARY[0]))
        self.make_read_only(os.path.join(self.logs, lol(JANUARY[1])))
        os.unlink(os.path.join(self.logs, lol(JANUARY[2])))
        os.mkdir(os.path.join(self.logs, lol(JANUARY[2])))
        errors = (WOULD_KEEP_READ_ONLY_LOGFILE % b"010126.LOG",
                  WOULD_KEEP_READ_ONLY_LOGON_LIST % (b"010226.LOG", b"LOL"),
                  WOULD_KEEP_UNDELETABLE_LOGON_LIST % (b"010326.LOG", b"LOL"))
        lines = (errors[0] + WOULD_REMOVE_LOGON_LIST % (b"010126.LOG", b"LOL")
                 + WOULD_REMOVE_LOGFILE % b"010226.LOG" + errors[1]
                 + WOULD_REMOVE_LOGFILE % b"010326.LOG" + errors[2])
        self.assert_dry_runs(self.run_archiving, [
            ([p + "dn", "logs", "1"], BANNER + INVENTORY + lines + would_summary(2, 2)),
            ([p + "dlzn", "logs", "1"], BANNER + INVENTORY + would_archive({1}) + lines
             + would_summary(2, 2, archived=True)),
            ([p + "dnq", "logs", "1"], b"".join(errors)),
        ])

    def test_without_an_archiver_a_dry_run_says_so_once_and_goes_on(self):
        p = self.prefix
        self.make_logs(DECEMBER[:2] + JANUARY[:2])
        missing = PKZIP_NOT_FOUND
        self.assert_dry_runs(self.run_without_archiver, [
            ([p + "dzn", "logs", "1"], BANNER + INVENTORY + missing + would_archive({1, 12})
             + would_remove(DECEMBER[:2] + JANUARY[:1]) + would_summary(3, 1, archived=True)),
            ([p + "dzqn", "logs", "1"], missing),
            # Without z no archiver is looked for.
            ([p + "dn", "logs", "1"], BANNER + INVENTORY
             + would_remove(DECEMBER[:2] + JANUARY[:1]) + would_summary(3, 1)),
        ])
