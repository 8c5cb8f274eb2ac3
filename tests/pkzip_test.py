#!/usr/bin/env python3
"""End-to-end tests of our archiver: run the built pkzip in temporary directories and read its
archives with Info-ZIP unzip and Python's zipfile."""

import datetime
import fcntl
import os
import pwd
import resource
import shutil
import signal
import stat
import struct
import subprocess
import tempfile
import time
import unittest
import zipfile
import zoneinfo
from warnings import catch_warnings, simplefilter

import harness
from harness import (ADDING, BAD_LOG_DIRECTORY_VARIABLE, CANNOT_READ, CANNOT_WRITE,
                     CANNOT_WRITE_IN, DATA_BEFORE_ARCHIVE, ENTRY_ENCRYPTED, LOCAL_HEADER_UNREAD,
                     LOCK_FILE_NOT_A_FILE, LOCK_FILE_NOT_OPENED, MEMBER_LEFT_OUT,
                     MEMBER_UNREADABLE_TO_OWNER,
                     NAME_NOT_MATCHED, NAMES_A_DIRECTORY, NO_FILE_MATCHES, NOT_A_ZIP_ARCHIVE,
                     NOT_PLAIN_FILE, NOT_THE_LOG_DIRECTORY, PKZIP_TOO_FEW_ARGUMENTS,
                     PKZIP_OUT_OF_MEMORY, PKZIP_UNKNOWN_OPTION, PKZIP_USAGE, READ_ONLY, SYMBOLIC_LINK, UNCHANGED,
                     UPDATING, read_bytes)


def stored_entries(path):
    """Name as stored, in bytes -> bytes of every entry of the archive at `path`."""
    with zipfile.ZipFile(path) as z:
        return {info.filename.encode("utf-8" if info.flag_bits & 0x800 else "cp437"): z.read(info)
                for info in z.infolist()}


def raw_entry(path, name):
    """The entry `name` of the archive at `path` as stored: its record in the central directory,
    field by field, and its local header and data, byte for byte."""
    with zipfile.ZipFile(path) as z, open(path, "rb") as f:
        info = z.getinfo(name)
        f.seek(info.header_offset + 26)
        name_length, extra_length = struct.unpack("<HH", f.read(4))
        f.seek(info.header_offset)
        local = f.read(30 + name_length + extra_length + info.compress_size)
        return (info.date_time, info.compress_type, info.CRC, info.file_size, info.flag_bits,
                info.external_attr, info.create_system, info.create_version, info.extra, local)


class pkzip_case(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.TemporaryDirectory()
        self.dir = self.top.name
        self.logs = os.path.join(self.dir, "logs")
        os.mkdir(self.logs)
        self.zip = os.path.join(self.logs, "JANLOG.ZIP")

    def tearDown(self):
        self.top.cleanup()

    def write(self, name, content, mtime=None):
        path = os.path.join(self.logs, name)
        with open(path, "wb") as f:
            f.write(content)
        if mtime is not None:
            os.utime(path, (mtime, mtime))

    def pkzip(self, *args, wait=True):
        command = [harness.PKZIP, *args]
        if not wait:
            return subprocess.Popen(command, cwd=self.dir, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE)
        return subprocess.run(command, cwd=self.dir, capture_output=True, timeout=120)

    def entries(self, path=None):
        """Name -> (bytes, date_time, compress_type) of every entry, after unzip -t accepts it."""
        path = path or self.zip
        tested = subprocess.run(["unzip", "-tq", path], capture_output=True)
        self.assertEqual(tested.returncode, 0, tested.stdout + tested.stderr)
        with zipfile.ZipFile(path) as z:
            return {i.filename: (z.read(i), i.date_time, i.compress_type) for i in z.infolist()}

    def pkzip_as_nobody(self, *args, cwd=None):
        """pkzip run as the user nobody, none of root's groups kept, in `cwd` (the top directory
        by default). It runs a copy in the top directory: the build may lie in root's home."""
        nobody = pwd.getpwnam("nobody")
        program = os.path.join(self.dir, "pkzip")
        if not os.path.exists(program):
            harness.copied_for_another_user(self.dir, harness.PKZIP)
        return subprocess.run([program, *args], cwd=cwd or self.dir, capture_output=True,
                              user=nobody.pw_uid, group=nobody.pw_gid, extra_groups=[],
                              timeout=120)


needs_root = unittest.skipUnless(os.geteuid() == 0, "only root can run pkzip as nobody")


class adding(pkzip_case):
    def test_creates_updates_and_keeps_other_entries(self):
        # An even timestamp: ZIP stores times to two seconds.
        jan1 = time.mktime((2026, 1, 1, 23, 59, 58, 0, 0, -1))
        self.write("010126.LOG", b"day one\r\n" * 100, jan1)
        self.write("010126.LOL", b"SYSOP\r\n", jan1)
        result = self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout, ADDING % b"010126.LOG" + ADDING % b"010126.LOL")
        self.assertEqual(result.stderr, b"")
        self.assertEqual(self.entries(), {
            "010126.LOG": (b"day one\r\n" * 100, (2026, 1, 1, 23, 59, 58), zipfile.ZIP_DEFLATED),
            "010126.LOL": (b"SYSOP\r\n", (2026, 1, 1, 23, 59, 58), zipfile.ZIP_DEFLATED),
        })
        self.assertEqual(stat.S_IMODE(os.stat(self.zip).st_mode), 0o666 & ~current_umask())

        # The next night: one log grew, one is new, and one was pruned but stays archived.
        os.unlink(os.path.join(self.logs, "010126.LOL"))
        self.write("010126.LOG", b"day one, longer\r\n" * 100, jan1)
        self.write("010226.LOG", b"day two\r\n", jan1 + 86400)
        result = self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout, UPDATING % b"010126.LOG" + ADDING % b"010226.LOG")
        entries = self.entries()
        self.assertEqual(sorted(entries), ["010126.LOG", "010126.LOL", "010226.LOG"])
        self.assertEqual(entries["010126.LOG"][0], b"day one, longer\r\n" * 100)
        self.assertEqual(entries["010126.LOL"][0], b"SYSOP\r\n")

    def test_an_entry_of_any_name_is_replaced_in_its_place(self):
        # Names that are not UTF-8, or hold control characters, as the system gives them; each
        # entry keeps its name as it is stored, and an update replaces it, never adds a second.
        names = [b"010126.LOG", b"01\x1b[2J\x1b]0;owned\a.LOG", b"01raw\x9b31m.LOG",
                 b"01bad\xff.LOG", b"01caf\xc3\xa9.LOG"]
        logs = os.fsencode(self.logs)
        for name in names:
            with open(os.path.join(logs, name), "wb") as f:
                f.write(b"first " + name)
        self.assertEqual(self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*").returncode, 0)
        for name in names[1:]:
            with open(os.path.join(logs, name), "wb") as f:
                f.write(b"grown " + name + b"\r\n")
        result = self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*")
        self.assertEqual(result.returncode, 0, result.stderr)
        # The report lines show the control characters as "?".
        shown = {b"01\x1b[2J\x1b]0;owned\a.LOG": b"01?[2J?]0;owned?.LOG"}
        self.assertEqual(result.stdout, b"".join(
            UNCHANGED % name if name == names[0] else UPDATING % shown.get(name, name)
            for name in sorted(names)))
        self.assertEqual(stored_entries(self.zip), {
            name: b"first " + name if name == names[0] else b"grown " + name + b"\r\n"
            for name in names})

    def test_levels_choose_the_compression(self):
        text = b"".join(b"line %d of a day log\r\n" % i for i in range(5000))
        self.write("010126.LOG", text)
        sizes = {}
        for option in ("-e0", "-es", "-ex"):
            with self.subTest(option=option):
                archive = os.path.join(self.logs, "%s.ZIP" % option[1:])
                self.assertEqual(self.pkzip(option, archive, "logs/01*.*").returncode, 0)
                with zipfile.ZipFile(archive) as z:
                    info = z.getinfo("010126.LOG")
                    self.assertEqual(z.read(info), text)
                    self.assertEqual(info.compress_type,
                                     zipfile.ZIP_STORED if option == "-e0" else zipfile.ZIP_DEFLATED)
                    sizes[option] = info.compress_size
        self.assertEqual(sizes["-e0"], len(text))
        self.assertLess(sizes["-ex"], sizes["-es"])

    def test_takes_only_plain_visible_files(self):
        self.write("010126.LOG", b"day log")
        self.write(".010126.LOG", b"hidden")
        os.mkdir(os.path.join(self.logs, "01dir"))
        os.symlink("/etc/hostname", os.path.join(self.logs, "01link"))
        os.mkfifo(os.path.join(self.logs, "01fifo"))
        self.write("JAN.LOG", b"not January's")
        self.assertEqual(self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*").returncode, 0)
        self.assertEqual(sorted(self.entries()), ["010126.LOG"])

    def test_names_as_a_shell_gives_them_take_what_the_pattern_takes(self):
        # Case ignored, hidden files and links left out, and a later name's file of the same
        # name, here from another directory, wins.
        self.write("010126.LOG", b"day one")
        self.write("010226.log", b"day two")
        self.write(".010326.LOG", b"hidden")
        os.symlink("/etc/hostname", os.path.join(self.logs, "01link"))
        other = os.path.join(self.dir, "other")
        os.mkdir(other)
        with open(os.path.join(other, "010226.log"), "wb") as f:
            f.write(b"day two, elsewhere")
        result = self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/010126.log", "logs/010226.LOG",
                            "logs/.010326.LOG", "logs/01link", "other/010226.LOG",
                            "logs/010126.LOG")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, NAME_NOT_MATCHED % b"logs/.010326.LOG"
                         + NAME_NOT_MATCHED % b"logs/01link")
        self.assertEqual(result.stdout, ADDING % b"010126.LOG" + ADDING % b"010226.log")
        self.assertEqual({name: entry[0] for name, entry in self.entries().items()},
                         {"010126.LOG": b"day one", "010226.log": b"day two, elsewhere"})
        # With the directories the other way round, the log directory's own file wins.
        os.unlink(self.zip)
        self.assertEqual(self.pkzip("-ex", "logs/JANLOG.ZIP", "other/010226.LOG",
                                    "logs/010226.log").returncode, 0)
        self.assertEqual({name: entry[0] for name, entry in self.entries().items()},
                         {"010226.log": b"day two"})

    def test_an_archive_matched_by_its_own_pattern_is_not_added_to_itself(self):
        archive = os.path.join(self.logs, "ALL.ZIP")
        # From above the log directory and from within it, where the archive is named bare.
        for cwd, arguments in ((self.dir, ["logs/ALL.ZIP", "logs/*.*"]),
                               (self.logs, ["ALL.ZIP", "*.*"])):
            with self.subTest(arguments=arguments):
                for name in os.listdir(self.logs):
                    os.unlink(os.path.join(self.logs, name))
                self.write("A.LOG", b"a")
                self.assertEqual(subprocess.run([harness.PKZIP, "-ex", *arguments], cwd=cwd,
                                                capture_output=True).returncode, 0)
                self.write("B.LOG", b"b")
                result = subprocess.run([harness.PKZIP, "-ex", *arguments], cwd=cwd,
                                        capture_output=True)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (0, UNCHANGED % b"A.LOG" + ADDING % b"B.LOG", b""))
                self.assertEqual(sorted(self.entries(archive)), ["A.LOG", "B.LOG"])

    def test_the_archive_among_the_members_is_told_apart_at_the_look_and_not_opened(self):
        # A second open of its name, made to fail here, could only be its open as a member.
        archive = os.path.join(self.logs, "ALL.ZIP")
        self.write("A.LOG", b"a")
        self.assertEqual(self.pkzip("-ex", "logs/ALL.ZIP", "logs/*.*").returncode, 0)
        self.write("B.LOG", b"b")
        # strace takes the name as pkzip opens it, in its directory: the run is made there.
        command = ["strace", "-o", "/dev/null", "-P", "ALL.ZIP", "-e", "trace=openat",
                   "-e", "inject=openat:error=EACCES:when=2",
                   harness.PKZIP, "-ex", "ALL.ZIP", "*.*"]
        result = subprocess.run(command, cwd=self.logs, env={**os.environ, **harness.TRACED},
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120)
        self.assertEqual((result.returncode, result.stdout),
                         (0, UNCHANGED % b"A.LOG" + ADDING % b"B.LOG"))
        self.assertEqual(sorted(self.entries(archive)), ["A.LOG", "B.LOG"])


class unchanged(pkzip_case):
    def test_an_archive_with_nothing_new_is_not_rewritten(self):
        self.write("010126.LOG", b"day one")
        self.write("010226.LOG", b"day two")
        self.assertEqual(self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*").returncode, 0)
        before = read_bytes(self.zip)
        inode = os.stat(self.zip).st_ino
        result = self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout, UNCHANGED % b"010126.LOG" + UNCHANGED % b"010226.LOG")
        self.assertEqual(read_bytes(self.zip), before)
        self.assertEqual(os.stat(self.zip).st_ino, inode)

    def test_only_its_entrys_size_and_time_tell_a_member_unchanged(self):
        # The look alone tells, at the finest precision that the entry holds the time: pkzip's own
        # entries to 100 ns (in their NTFS extra field), Info-ZIP's to the second (its extended
        # timestamp), Python's to the two seconds of a DOS time. Other bytes of the size and time
        # that the entry holds are not seen, as with zip -u; every other member is stored again,
        # also bytes of the same size and CRC-32 as the entry's.
        when = 1767225600 * 10**9 + 200_000_000  # 2026-01-01 00:00:00.2 UTC, in nanoseconds
        old = b"day one\r\n" * 20
        other = harness.same_crc32(old)
        second = 10**9
        cases = [
            # (entry made by, content now, time now, report)
            ("pkzip", old, when, UNCHANGED),
            ("pkzip", other, when, UNCHANGED),
            ("pkzip", other, when + second, UPDATING),
            ("pkzip", old, when + second, UPDATING),
            ("pkzip", other, when + second // 2, UPDATING),
            ("pkzip", other, when + 100, UPDATING),
            ("pkzip", other, when + 99, UNCHANGED),
            ("pkzip", old + b"longer", when, UPDATING),
            ("zip", other, when + second // 2, UNCHANGED),
            ("zip", other, when + second, UPDATING),
            ("zipfile", other, when + second, UNCHANGED),
            ("zipfile", other, when + 2 * second, UPDATING),
        ]
        path = os.path.join(self.logs, "010126.LOG")
        for made_by, content, mtime, report in cases:
            with self.subTest(made_by=made_by, content=content[:8], mtime=mtime):
                for name in os.listdir(self.logs):
                    os.unlink(os.path.join(self.logs, name))
                self.write("010126.LOG", old)
                os.utime(path, ns=(when, when))
                if made_by == "pkzip":
                    self.assertEqual(self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*").returncode,
                                     0)
                elif made_by == "zip":
                    subprocess.run(["zip", "-q", "JANLOG.ZIP", "010126.LOG"], cwd=self.logs,
                                   check=True)
                else:
                    with zipfile.ZipFile(self.zip, "w") as z:
                        z.write(path, "010126.LOG")
                self.write("010126.LOG", content)
                os.utime(path, ns=(mtime, mtime))
                result = self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, report % b"010126.LOG")
                self.assertEqual(self.entries()["010126.LOG"][0],
                                 old if report == UNCHANGED else content)
                unzipped = subprocess.run(["unzip", "-p", self.zip, "010126.LOG"],
                                          capture_output=True, check=True)
                self.assertEqual(unzipped.stdout, old if report == UNCHANGED else content)

    def test_unchanged_entries_are_kept_as_they_are_when_others_change(self):
        self.write("010126.LOG", b"day one" * 1000)
        self.assertEqual(self.pkzip("-e0", "logs/JANLOG.ZIP", "logs/01*.*").returncode, 0)
        self.write("010226.LOG", b"day two")
        self.assertEqual(self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*").returncode, 0)
        entries = self.entries()
        # Stored at the first run and never compressed again.
        self.assertEqual(entries["010126.LOG"][2], zipfile.ZIP_STORED)
        self.assertEqual(entries["010226.LOG"][2], zipfile.ZIP_DEFLATED)

    def test_the_archive_keeps_its_permissions(self):
        self.write("010126.LOG", b"day one")
        self.assertEqual(self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*").returncode, 0)
        os.chmod(self.zip, 0o640)
        self.write("010226.LOG", b"day two")
        self.assertEqual(self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*").returncode, 0)
        self.assertEqual(stat.S_IMODE(os.stat(self.zip).st_mode), 0o640)


class entries_of_one_name(pkzip_case):
    def test_a_member_stored_again_replaces_every_entry_of_its_name_at_the_top(self):
        # Another archiver may have left a name twice, or in two spellings that DOS takes for one;
        # the member takes the place of the one of its exact name, or else of the first, under
        # its own name, and the others go. An entry with a path is another file's, and a name
        # that is another member's is that member's: both stay as they were. A member with more
        # than one entry is stored again even when one of them has its size and time.
        when = time.mktime((2026, 1, 2, 3, 4, 6, 0, 0, -1))
        day = b"day one\r\n" * 10
        files = {"010126.LOG": day, "010126.log": b"day one, other\r\n"}
        older = harness.same_crc32(day)
        cases = [
            # (the files, the entries in the archive, in order, then the entries after, the
            # files' with their bytes)
            (["010126.LOG"],
             [("010126.LOG", day), ("010226.LOG", b"day two"), ("010126.LOG", older),
              ("node2/010126.LOG", older)],
             [("010126.LOG", day), ("010226.LOG", None), ("node2/010126.LOG", None)]),
            (["010126.LOG"],
             [("010126.log", older), ("010226.LOG", b"day two"), ("010126.LOG", b"older")],
             [("010226.LOG", None), ("010126.LOG", day)]),
            (["010126.LOG"], [("010126.log", b"older"), ("NODE2/010126.LOG", b"older")],
             [("010126.LOG", day), ("NODE2/010126.LOG", None)]),
            (["010126.LOG", "010126.log"],
             [("010126.log", b"older"), ("010126.Log", b"older"), ("010126.LOG", b"older")],
             [("010126.log", files["010126.log"]), ("010126.LOG", files["010126.LOG"])]),
        ]
        for names, before, after in cases:
            with self.subTest(names=names, before=[name for name, _ in before]):
                for name in os.listdir(self.logs):
                    os.unlink(os.path.join(self.logs, name))
                for name in names:
                    self.write(name, files[name], when)
                with catch_warnings(), zipfile.ZipFile(self.zip, "w") as z:
                    simplefilter("ignore")  # zipfile warns of a name written twice
                    for name, data in before:
                        z.writestr(zipfile.ZipInfo(name, time.localtime(when)[:6]), data)
                with zipfile.ZipFile(self.zip) as z:
                    kept = {i.filename: (i.date_time, i.CRC, i.external_attr, i.extra)
                            for i in z.infolist()}
                raw = harness.raw_entries(self.zip)
                result = self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout,
                                 b"".join(UPDATING % n.encode() for n in names))
                tested = subprocess.run(["unzip", "-tq", self.zip], capture_output=True)
                self.assertEqual(tested.returncode, 0, tested.stdout)
                with zipfile.ZipFile(self.zip) as z:
                    infos = z.infolist()
                    self.assertEqual([(i.filename, z.read(i) if i.filename in names else None)
                                      for i in infos], after)
                    for info in infos:
                        if info.filename not in names:
                            self.assertEqual(
                                (info.date_time, info.CRC, info.external_attr, info.extra),
                                kept[info.filename])
                for name, data in harness.raw_entries(self.zip).items():
                    if name not in names:
                        self.assertEqual(data, raw[name])


class replaced_after_the_look(pkzip_case):
    """A member is looked at, then opened, read whole and closed: one put at its name after the
    look is read as it is then, its time too, and the archive put there is never read into
    itself; one put there once the member is read and closed changes nothing of what went in."""

    def run_replacing(self, name, replace, after):
        """pkzip on January's files, stopped by strace right after its first system call `after`
        on `name` while `replace` puts another file there; returns its result."""
        trace = os.path.join(self.dir, "trace")
        if os.path.exists(trace):
            os.unlink(trace)
        command = ["strace", "-o", trace, "-P", name, "-e", "trace=" + after,
                   "-e", "inject=%s:signal=SIGSTOP:when=1" % after,
                   harness.PKZIP, "-ex", "JANLOG.ZIP", "01*.*"]
        run = subprocess.Popen(command, cwd=self.logs, env={**os.environ, **harness.TRACED},
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            # strace writes that line once pkzip has stopped, not before.
            while not (os.path.exists(trace) and b"stopped by SIGSTOP" in read_bytes(trace)):
                self.assertIsNone(run.poll(), "pkzip ended without stopping")
                time.sleep(0.01)
            replace(os.path.join(self.logs, name))
            with open("/proc/%d/task/%d/children" % (run.pid, run.pid)) as f:
                os.kill(int(f.read().split()[0]), signal.SIGCONT)
            stdout, _ = run.communicate(timeout=60)
        finally:
            if run.poll() is None:
                run.kill()
                run.wait()
        return run.returncode, stdout

    def test_a_member_replaced_after_its_look_is_packed_as_it_is_then(self):
        when = 1767225600  # 2026-01-01 00:00:00 UTC

        def by_another_file(path):
            self.write("new", b"day two, as it is now\r\n", mtime=when)
            os.rename(os.path.join(self.logs, "new"), path)

        def by_the_archive(path):
            os.link(self.zip, os.path.join(self.logs, "new"))
            os.rename(os.path.join(self.logs, "new"), path)

        # After the look, and after the close of the member read.
        read = {"010126.LOG": b"day one\r\n", "010226.LOG": b"day two\r\n"}
        cases = [
            ("%%stat", by_another_file, ADDING % b"010226.LOG",
             {"010126.LOG": b"day one\r\n", "010226.LOG": b"day two, as it is now\r\n"}),
            ("%%stat", by_the_archive, b"", {"010126.LOG": b"day one\r\n"}),
            ("close", by_another_file, ADDING % b"010226.LOG", read),
            ("close", by_the_archive, ADDING % b"010226.LOG", read),
        ]
        for call, replace, report, after in cases:
            with self.subTest(replace=replace.__name__, after=call):
                for name in os.listdir(self.logs):
                    os.unlink(os.path.join(self.logs, name))
                self.write("010126.LOG", b"day one\r\n", mtime=when - 86400)
                self.assertEqual(self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*").returncode, 0)
                before = read_bytes(self.zip)
                self.write("010226.LOG", b"day two\r\n", mtime=when - 3600)
                self.assertEqual(self.run_replacing("010226.LOG", replace, call),
                                 (0, UNCHANGED % b"010126.LOG" + report))
                entries = self.entries()
                self.assertEqual({name: entry[0] for name, entry in entries.items()}, after)
                if after == read:
                    self.assertEqual(entries["010226.LOG"][1], time.localtime(when - 3600)[:6])
                elif replace is by_the_archive:
                    self.assertEqual(read_bytes(self.zip), before)
                else:
                    self.assertEqual(entries["010226.LOG"][1],
                                     time.localtime(when)[:6])


class failures(pkzip_case):
    def test_bad_command_lines_and_no_matching_file(self):
        cases = [
            (["-ey", "a.zip", "x"], PKZIP_UNKNOWN_OPTION % b"-ey"),
            (["-r", "a.zip", "x"], PKZIP_UNKNOWN_OPTION % b"-r"),
            (["a.zip"], PKZIP_TOO_FEW_ARGUMENTS),
            ([], PKZIP_TOO_FEW_ARGUMENTS),
        ]
        usage = PKZIP_USAGE
        for args, message in cases:
            with self.subTest(args=args):
                result = self.pkzip(*args)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr, message + usage)
        result = self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*", "logs/02*.*")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, NAME_NOT_MATCHED % b"logs/01*.*"
                         + NAME_NOT_MATCHED % b"logs/02*.*"
                         + NO_FILE_MATCHES % b" logs/01*.* logs/02*.*")
        self.assertEqual(os.listdir(self.logs), [])

    def test_an_archive_that_cannot_be_read_is_left_untouched(self):
        self.write("010126.LOG", b"day one")
        content = b"PK\x03\x04 and then nothing sensible"
        self.write("JANLOG.ZIP", content)
        result = self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr,
                         NOT_A_ZIP_ARCHIVE % (b"logs/JANLOG.ZIP", b"Not a zip archive"))
        self.assertEqual(read_bytes(self.zip), content)
        self.assertEqual(sorted(os.listdir(self.logs)),
                         [".JANLOG.ZIP.lock", "010126.LOG", "JANLOG.ZIP"])

    @harness.release_build_only
    @harness.native_only("the address-space limit would fall on qemu-user, whose translator "
                         "cannot have its buffer under it")
    def test_a_member_larger_than_the_address_space_goes_in(self):
        # Each member is read into the new archive as libzip writes it, stored here (-e0), not
        # held in memory.
        self.write("010126.LOG", b"the archived day")
        self.assertEqual(self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*").returncode, 0)
        old = harness.raw_entries(self.zip)["010126.LOG"]
        big = os.urandom(1 << 20) * 200
        self.write("010226.LOG", big)
        limit = 100 << 20
        result = subprocess.run([harness.PKZIP, "-e0", "logs/JANLOG.ZIP", "logs/01*.*"],
                                cwd=self.dir, capture_output=True, timeout=120,
                                preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS,
                                                                      (limit, limit)))
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, UNCHANGED % b"010126.LOG" + ADDING % b"010226.LOG", b""))
        self.assertEqual(subprocess.run(["unzip", "-tqq", self.zip]).returncode, 0)
        with zipfile.ZipFile(self.zip) as z:
            self.assertEqual(z.namelist(), ["010126.LOG", "010226.LOG"])
            self.assertEqual(z.getinfo("010226.LOG").compress_type, zipfile.ZIP_STORED)
            self.assertEqual(z.read("010226.LOG"), big)
        self.assertEqual(harness.raw_entries(self.zip)["010126.LOG"], old)

    def test_a_kill_while_writing_leaves_the_old_archive_whole(self):
        self.write("010126.LOG", b"the archived day")
        self.assertEqual(self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*").returncode, 0)
        before = read_bytes(self.zip)
        # Incompressible data keeps the deflater busy long enough to be caught at work.
        for n in range(4):
            self.write("01big%d.LOG" % n, os.urandom(24 << 20))
        child = self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*", wait=False)
        # The lock file is there from the first run; the copy comes once the files are packed.
        while not [n for n in os.listdir(self.logs) if n.startswith(".JANLOG.ZIP.pkzip-")]:
            if child.poll() is not None:
                self.fail(b"pkzip ended before it was killed: " + child.stderr.read())
            time.sleep(0.005)
        child.send_signal(signal.SIGKILL)
        child.wait()
        child.stderr.close()
        self.assertEqual(read_bytes(self.zip), before)
        self.assertEqual(sorted(self.entries()), ["010126.LOG"])
        # What the killed run left behind is hidden, and the next run goes through and removes it.
        self.assertTrue([n for n in os.listdir(self.logs) if n.startswith(".JANLOG.ZIP.pkzip-")])
        self.assertEqual(self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*").returncode, 0)
        self.assertEqual(sorted(self.entries()),
                         ["010126.LOG", "01big0.LOG", "01big1.LOG", "01big2.LOG", "01big3.LOG"])
        self.assertEqual([n for n in os.listdir(self.logs) if n.startswith(".")],
                         [".JANLOG.ZIP.lock"])

    def test_only_the_leftovers_of_runs_that_ended_are_removed(self):
        self.write("010126.LOG", b"day one")
        self.assertEqual(self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*").returncode, 0)
        leftovers = [".JANLOG.ZIP.pkzip-a1b2c3", ".JANLOG.ZIP.pkzip-Z9y8X7"]
        # The sysop's own files, what earlier versions left (deleted by hand after an upgrade), a
        # live run's copy, another archive's copy and a link are none of this run's business.
        others = [".JANLOG.ZIP.backup", ".JANLOG.ZIP.2026-1", ".JANLOG.ZIP.a1b2c3",
                  ".JANLOG.ZIP.a1b2c3.d4e5f6", ".JANLOG.ZIP.pkzip-a1b2c3.d4e5f6",
                  ".JANLOG.ZIP.pkzip-in_use", ".JANLOG.ZIP.pkzip-in0use", ".FEBLOG.ZIP.pkzip-a1b2c3",
                  ".JANLOG.ZIP.pkzip-link00"]
        for name in leftovers + others[:-1]:
            self.write(name, b"partial archive")
        os.symlink("010126.LOG", os.path.join(self.logs, ".JANLOG.ZIP.pkzip-link00"))
        # A run still at work holds a lock on its copy.
        with open(os.path.join(self.logs, ".JANLOG.ZIP.pkzip-in0use"), "rb") as in_use:
            fcntl.flock(in_use, fcntl.LOCK_EX)
            self.write("010226.LOG", b"day two")
            self.assertEqual(self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*").returncode, 0)
        self.assertEqual(sorted(n for n in os.listdir(self.logs) if n.startswith(".")),
                         sorted(others + [".JANLOG.ZIP.lock"]))
        for name in others[:-1]:
            self.assertEqual(read_bytes(os.path.join(self.logs, name)), b"partial archive")
        self.assertEqual(os.readlink(os.path.join(self.logs, ".JANLOG.ZIP.pkzip-link00")),
                         "010126.LOG")


class members_left_out(pkzip_case):
    """A member that cannot be opened or read, at its first read or part way, is left out with the
    system's reason: it keeps its entry as it was (none if it had none), the other members go in,
    and pkzip exits with status 2."""

    def run_failing(self, name, call, when, error):
        """pkzip on January's files, the `when`th call `call` on the member `name` failing with
        `error`."""
        # strace takes a name opened in its directory as pkzip gives it, and one read by what
        # the descriptor resolves to.
        path = os.path.realpath(os.path.join(self.logs, name))
        command = ["strace", "-o", "/dev/null", "--quiet=path-resolution", "-P", name, "-P", path,
                   "-e", "trace=" + call,
                   "-e", "inject=%s:error=%s:when=%d" % (call, error, when),
                   harness.PKZIP, "-ex", "logs/JANLOG.ZIP", "logs/01*.*"]
        return subprocess.run(command, cwd=self.dir, env={**os.environ, **harness.TRACED},
                              capture_output=True, timeout=120)

    def test_a_member_that_cannot_be_read_keeps_its_entry_and_the_others_go_in(self):
        # Longer than one read of a member (64 KiB), so that its second read fails part way.
        longer = b"".join(b"%06d day two, longer now\r\n" % i for i in range(8000))
        cases = [("its open", "openat", 1, "EACCES", b"Permission denied"),
                 ("its first read", "read", 1, "EIO", b"Input/output error"),
                 ("a read part way", "read", 2, "EIO", b"Input/output error")]
        for why, call, when, error, reason in cases:
            for archived in (False, True):
                with self.subTest(why, archived=archived):
                    shutil.rmtree(self.logs)
                    os.mkdir(self.logs)
                    self.write("010126.LOG", b"day one\r\n")
                    if archived:
                        self.write("010226.LOG", b"day two\r\n")
                    self.assertEqual(self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*")
                                     .returncode, 0)
                    before = {name: raw_entry(self.zip, name) for name in self.entries()}
                    self.write("010226.LOG", longer)
                    self.write("010326.LOG", b"day three\r\n")
                    result = self.run_failing("010226.LOG", call, when, error)
                    self.assertEqual(
                        (result.returncode, result.stdout, result.stderr),
                        (2, UNCHANGED % b"010126.LOG" + ADDING % b"010326.LOG",
                         MEMBER_LEFT_OUT % (b"logs/JANLOG.ZIP", b"logs/010226.LOG", reason)))
                    entries = self.entries()
                    self.assertEqual(sorted(entries), sorted([*before, "010326.LOG"]))
                    self.assertEqual({name: raw_entry(self.zip, name) for name in before},
                                     before)
                    self.assertEqual(entries["010326.LOG"][0], b"day three\r\n")
                    # No copy and no scratch file is left beside the archive.
                    self.assertEqual(sorted(os.listdir(self.logs)),
                                     [".JANLOG.ZIP.lock", "010126.LOG", "010226.LOG",
                                      "010326.LOG", "JANLOG.ZIP"])
                    # The next run, which reads it, adds it.
                    result = self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*")
                    self.assertEqual((result.returncode, result.stderr), (0, b""))
                    self.assertEqual(self.entries()["010226.LOG"][0], longer)


# 7-Zip's methods that libzip cannot decompress, and the method numbers that they are stored in.
UNDECODABLE_METHODS = [("Deflate64", 9), ("LZMA", 14), ("PPMd", 98)]


@unittest.skipUnless(shutil.which("7z"), "needs 7-Zip")
class entries_not_decodable(pkzip_case):
    def test_an_unchanged_file_whose_entry_cannot_be_decoded_is_stored_again(self):
        data = b"".join(b"%04d a day log line\r\n" % i for i in range(400))
        when = time.mktime((2026, 1, 1, 12, 0, 0, 0, 0, -1))
        # The 7-Zip options, the entry's method, and whether it is stored again from the file; an
        # encrypted one is kept, whatever its method, with the password that the sysop gave it.
        cases = [(["-mm=" + name], method, True) for name, method in UNDECODABLE_METHODS] + [
            (["-mm=Deflate64", "-psecret"], 9, False), (["-mm=Deflate", "-psecret"], 8, False)]
        for options, method, stored_again in cases:
            with self.subTest(options=options):
                shutil.rmtree(self.logs)
                os.mkdir(self.logs)
                self.write("010126.LOG", data, when)
                os.chmod(os.path.join(self.logs, "010126.LOG"), 0o644)
                subprocess.run(["7z", "a", "-tzip", *options, "JANLOG.ZIP", "010126.LOG"],
                               cwd=self.logs, check=True, capture_output=True)
                with zipfile.ZipFile(self.zip) as z:
                    self.assertEqual(z.getinfo("010126.LOG").compress_type, method)
                before = read_bytes(self.zip)
                result = self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*")
                line = UPDATING if stored_again else UNCHANGED
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (0, line % b"010126.LOG", b""))
                if stored_again:
                    self.assertEqual(self.entries(),
                                     {"010126.LOG": (data, (2026, 1, 1, 12, 0, 0),
                                                     zipfile.ZIP_DEFLATED)})
                    # Then it is unchanged, and the archive is not written again.
                    stored = read_bytes(self.zip)
                    self.assertEqual(self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*").stdout,
                                     UNCHANGED % b"010126.LOG")
                    self.assertEqual(read_bytes(self.zip), stored)
                else:
                    self.assertEqual(read_bytes(self.zip), before)


class refused_archives(pkzip_case):
    """Archives that pkzip cannot update without losing some of them: left as they are, with
    nothing else written but the lock file."""

    def assert_refused(self, message, archive):
        result = self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr, message)
        self.assertEqual(read_bytes(self.zip), archive)
        self.assertEqual(sorted(os.listdir(self.logs)),
                         [".JANLOG.ZIP.lock", "010126.LOG", "010226.LOG", "JANLOG.ZIP"])

    def test_an_archive_with_data_before_it(self):
        # A self-extractor: its program, then the archive, whose offsets zip -A made count from
        # the file's start. Nothing of the archive's own tells it apart from a plain one.
        self.write("010126.LOG", b"day one\r\n" * 50)
        self.write("010226.LOG", b"day two\r\n")
        subprocess.run(["zip", "-q", "-9", "plain.zip", "010126.LOG"], cwd=self.logs, check=True)
        plain = os.path.join(self.logs, "plain.zip")
        self.write("JANLOG.ZIP", b"#!/bin/sh\nexec unzip \"$0\"\n" + read_bytes(plain))
        os.unlink(plain)
        subprocess.run(["zip", "-qA", "JANLOG.ZIP"], cwd=self.logs, check=True)
        self.assertEqual(self.entries()["010126.LOG"][0], b"day one\r\n" * 50)
        self.assert_refused(DATA_BEFORE_ARCHIVE % b"logs/JANLOG.ZIP", read_bytes(self.zip))

    def test_an_encrypted_entry_of_a_changed_file(self):
        self.write("010126.LOG", b"day one\r\n" * 50)
        self.write("010226.LOG", b"day two\r\n")
        subprocess.run(["7z", "a", "-bso0", "-bsp0", "-pSECRET", "-mem=AES256", "JANLOG.ZIP",
                        "010126.LOG"], cwd=self.logs, check=True)
        self.write("010126.LOG", b"day one, grown\r\n" * 50)
        archive = read_bytes(self.zip)
        self.assert_refused(ENTRY_ENCRYPTED % (b"logs/JANLOG.ZIP", b"010126.LOG"), archive)

        # An encrypted entry of a file that is gone is kept as it is, and so still gives back
        # its file to the password.
        os.unlink(os.path.join(self.logs, "010126.LOG"))
        old = harness.raw_entries(self.zip)
        result = self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, ADDING % b"010226.LOG")
        self.assertEqual(harness.raw_entries(self.zip)["010126.LOG"], old["010126.LOG"])
        tested = subprocess.run(["7z", "t", "-pSECRET", self.zip], capture_output=True)
        self.assertEqual(tested.returncode, 0, tested.stdout)

    def test_an_entry_whose_local_header_cannot_be_read(self):
        def header_lengths(name_less, extra_more):
            def damage(f, info):
                f.seek(info.header_offset + 26)
                name_length, extra_length = struct.unpack("<HH", f.read(4))
                f.seek(info.header_offset + 26)
                f.write(struct.pack("<HH", name_length - name_less, extra_length + extra_more))
            return damage

        def header_missing(f, _):
            # The central directory sends the entry past the archive's end.
            at = f.read().rindex(b"PK\x01\x02")
            f.seek(at + 42)
            f.write(struct.pack("<I", 0xFFFFFF00))

        cases = {
            "its extra fields run past the archive's end": (
                header_lengths(0, 0xF000), b"Premature end of file"),
            "its name is shorter than the entry's": (
                header_lengths(3, 3), b"Zip archive inconsistent"),
            "it is past the archive's end": (header_missing, b"Premature end of file"),
        }
        self.write("010126.LOG", b"day one\r\n" * 50)
        for damage, (how, reason) in cases.items():
            with self.subTest(damage=damage):
                if os.path.exists(self.zip):
                    os.unlink(self.zip)
                self.write("010226.LOG", b"day two\r\n")
                subprocess.run(["zip", "-q", "-9", "JANLOG.ZIP", "010126.LOG"], cwd=self.logs,
                               check=True)
                self.write("010226.LOG", b"day two, grown\r\n")
                with zipfile.ZipFile(self.zip) as z:
                    info = z.getinfo("010126.LOG")
                with open(self.zip, "r+b") as f:
                    how(f, info)
                self.assert_refused(LOCAL_HEADER_UNREAD % (b"logs/JANLOG.ZIP", b"010126.LOG",
                                                           reason), read_bytes(self.zip))


class concurrent_runs(pkzip_case):
    def test_two_runs_on_one_archive_keep_each_others_entries(self):
        for round in range(8):
            with self.subTest(round=round):
                if os.path.exists(self.zip):
                    os.unlink(self.zip)
                if round % 2:
                    self.write("010126.LOG", b"already there")
                    self.assertEqual(self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/010126.*")
                                     .returncode, 0)
                for name in ("01A%d.LOG" % round, "01B%d.LOG" % round):
                    self.write(name, os.urandom(1 << 20))
                runs = [self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01%s%d.*" % (who, round),
                                   wait=False) for who in "AB"]
                for run in runs:
                    self.assertEqual(run.wait(), 0, run.stderr.read())
                    run.stderr.close()
                names = set(self.entries())
                self.assertLessEqual({"01A%d.LOG" % round, "01B%d.LOG" % round}, names)


class symbolic_links(pkzip_case):
    def test_an_archive_name_that_is_a_symbolic_link_is_refused(self):
        # A dangling link and a link to a real archive elsewhere: neither is followed, replaced
        # or read through, and no lock file is made for them.
        elsewhere = os.path.join(self.dir, "elsewhere.zip")
        self.write("010126.LOG", b"day one")
        self.assertEqual(self.pkzip("-ex", elsewhere, "logs/01*.*").returncode, 0)
        os.unlink(os.path.join(self.dir, ".elsewhere.zip.lock"))
        archived = read_bytes(elsewhere)
        self.write("010226.LOG", b"day two")
        for target in ("../nowhere.zip", "../elsewhere.zip"):
            with self.subTest(target=target):
                os.symlink(target, self.zip)
                before = sorted(os.listdir(self.logs))
                result = self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*")
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr, SYMBOLIC_LINK % b"logs/JANLOG.ZIP")
                self.assertEqual(sorted(os.listdir(self.logs)), before)
                self.assertEqual(os.readlink(self.zip), target)
                self.assertEqual(sorted(os.listdir(self.dir)), ["elsewhere.zip", "logs"])
                self.assertEqual(read_bytes(elsewhere), archived)
                os.unlink(self.zip)


class lock_file(pkzip_case):
    def setUp(self):
        super().setUp()
        self.lock = os.path.join(self.logs, ".JANLOG.ZIP.lock")

    def waiting(self, run, path):
        """Waits until /proc/locks shows `run` waiting for the lock on `path`."""
        inode = str(os.stat(path).st_ino)
        while True:
            self.assertIsNone(run.poll(), "pkzip did not wait for the lock")
            with open("/proc/locks") as f:
                for line in f:
                    fields = line.split()
                    if "->" in fields[:2] and fields[-4] == str(run.pid) and \
                            fields[-3].split(":")[-1] == inode:
                        return
            time.sleep(0.01)

    def test_runs_take_turns_on_a_lock_file_and_put_nothing_at_the_name_until_done(self):
        self.write("010126.LOG", b"day one")
        with open(self.lock, "wb") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            run = self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*", wait=False)
            self.waiting(run, self.lock)
            self.assertEqual(sorted(os.listdir(self.logs)), [".JANLOG.ZIP.lock", "010126.LOG"])
            # The lock file is replaced while the run waits: it must lock the new one, which the
            # test holds too, instead of going on under a lock that locks nobody out.
            replacement = os.path.join(self.logs, "new.lock")
            with open(replacement, "wb") as new:
                fcntl.flock(new, fcntl.LOCK_EX)
                os.rename(replacement, self.lock)
                fcntl.flock(held, fcntl.LOCK_UN)
                self.waiting(run, self.lock)
                self.assertFalse(os.path.exists(self.zip))
        self.assertEqual(run.wait(), 0, run.stderr.read())
        run.stderr.close()
        self.assertEqual(sorted(self.entries()), ["010126.LOG"])
        # The lock file stays, empty, as a plain file.
        self.assertEqual(sorted(os.listdir(self.logs)),
                         [".JANLOG.ZIP.lock", "010126.LOG", "JANLOG.ZIP"])
        self.assertEqual(read_bytes(self.lock), b"")

    def test_a_lock_file_that_is_not_a_file_is_reported(self):
        self.write("010126.LOG", b"day one")
        archive, lock = b"logs/JANLOG.ZIP", b"logs/.JANLOG.ZIP.lock"
        cases = [
            (lambda: os.symlink("010126.LOG", self.lock),
             LOCK_FILE_NOT_OPENED % (archive, lock, b"Too many levels of symbolic links")),
            (lambda: os.mkdir(self.lock), LOCK_FILE_NOT_OPENED % (archive, lock, b"Is a directory")),
            (lambda: os.mkfifo(self.lock), LOCK_FILE_NOT_A_FILE % (archive, lock)),
        ]
        for make, said in cases:
            with self.subTest(said=said):
                make()
                result = self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*")
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr, said)
                self.assertEqual(sorted(os.listdir(self.logs)), [".JANLOG.ZIP.lock", "010126.LOG"])
                (os.rmdir if os.path.isdir(self.lock) and not os.path.islink(self.lock)
                 else os.unlink)(self.lock)

    def test_an_empty_file_at_the_archive_name_is_an_empty_archive(self):
        # Whoever left it (a run of an older archiver, a sysop's touch), it holds no entries.
        self.write("010126.LOG", b"day one")
        self.write("JANLOG.ZIP", b"")
        os.chmod(self.zip, 0o640)
        result = self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, ADDING % b"010126.LOG")
        self.assertEqual({name: entry[0] for name, entry in self.entries().items()},
                         {"010126.LOG": b"day one"})
        self.assertEqual(stat.S_IMODE(os.stat(self.zip).st_mode), 0o640)

    def test_leftovers_go_when_an_archive_is_created_too(self):
        self.write("010126.LOG", b"day one")
        for name in (".JANLOG.ZIP.pkzip-a1b2c3", ".JANLOG.ZIP.backup"):
            self.write(name, b"partial archive")
        self.assertEqual(self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*").returncode, 0)
        self.assertEqual(sorted(os.listdir(self.logs)),
                         [".JANLOG.ZIP.backup", ".JANLOG.ZIP.lock", "010126.LOG", "JANLOG.ZIP"])


class log_directory_identity(pkzip_case):
    def identity(self, path):
        st = os.stat(path)
        return "%d:%d" % (st.st_dev, st.st_ino)

    def run_with(self, value, *args, command=None):
        env = dict(os.environ, TEVRASK_LOG_DIRECTORY=value)
        return subprocess.run((command or [harness.PKZIP]) + list(args), cwd=self.dir, env=env,
                              capture_output=True, timeout=120)

    def test_only_the_directory_that_tevrask_opened_is_written(self):
        self.write("010126.LOG", b"day one")
        other = os.path.join(self.dir, "other")
        os.mkdir(other)
        st = os.stat(self.logs)
        refused = [
            ("%d:%d" % (st.st_dev, st.st_ino + 1), ["logs/JANLOG.ZIP", "logs/01*.*"],
             NOT_THE_LOG_DIRECTORY % b"logs/"),
            ("%d:%d" % (st.st_dev + 1, st.st_ino), ["logs/JANLOG.ZIP", "logs/01*.*"],
             NOT_THE_LOG_DIRECTORY % b"logs/"),
            # Every directory pkzip opens, the patterns' too.
            (self.identity(self.logs), ["logs/JANLOG.ZIP", "logs/01*.*", "other/01*.*"],
             NOT_THE_LOG_DIRECTORY % b"other/"),
            (self.identity(self.logs), ["JANLOG.ZIP", "01*.*"], NOT_THE_LOG_DIRECTORY % b"."),
        ]
        for value in ("", "logs", "%d" % st.st_dev, "%d:%d:0" % (st.st_dev, st.st_ino),
                      " %d:%d" % (st.st_dev, st.st_ino)):
            refused.append((value, ["logs/JANLOG.ZIP", "logs/01*.*"],
                            BAD_LOG_DIRECTORY_VARIABLE % value.encode()))
        for value, args, message in refused:
            with self.subTest(value=value, args=args):
                result = self.run_with(value, "-ex", *args)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr, message)
                self.assertEqual(os.listdir(self.logs), ["010126.LOG"])
                self.assertEqual(sorted(os.listdir(self.dir)), ["logs", "other"])
        result = self.run_with(self.identity(self.logs), "-ex", "logs/JANLOG.ZIP", "logs/01*.*")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(self.entries()), ["010126.LOG"])

    def test_a_directory_swapped_before_pkzip_starts_is_not_written(self):
        # A stand-in swaps the log directory for another, as a hostile program might between
        # tevrask opening it and starting pkzip, then starts pkzip.
        swaps = {
            "a directory of copies": "mv logs logs.real && mkdir logs && cp -p logs.real/* logs/",
            "a symbolic link": "mv logs logs.real && mkdir elsewhere && "
                               "cp -p logs.real/* elsewhere/ && ln -s elsewhere logs",
        }
        wrapper = os.path.join(self.dir, "swap")
        for what, swap in swaps.items():
            with self.subTest(swap=what):
                for name in os.listdir(self.dir):
                    path = os.path.join(self.dir, name)
                    if os.path.islink(path) or not os.path.isdir(path):
                        os.unlink(path)
                    else:
                        shutil.rmtree(path)
                os.mkdir(self.logs)
                self.write("010126.LOG", b"day one")
                identity = self.identity(self.logs)
                with open(wrapper, "w") as f:
                    f.write('#!/bin/sh\n%s && exec "%s" "$@"\n' % (swap, harness.PKZIP))
                os.chmod(wrapper, 0o755)
                result = self.run_with(identity, "-ex", "logs/JANLOG.ZIP", "logs/01*.*",
                                       command=[wrapper])
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr, NOT_THE_LOG_DIRECTORY % b"logs/")
                self.assertEqual(os.listdir(os.path.join(self.dir, "logs.real")), ["010126.LOG"])
                self.assertEqual(os.listdir(os.path.join(self.dir, "logs")), ["010126.LOG"])


def zip_local_extra(path, info):
    """The extra field of the entry's local header."""
    with open(path, "rb") as f:
        f.seek(info.header_offset)
        header = f.read(30)
        name_length, extra_length = struct.unpack("<HH", header[26:30])
        f.seek(name_length, os.SEEK_CUR)
        return f.read(extra_length)


def extended_timestamps(extra):
    """The modification times of the 0x5455 fields of an extra field, in order."""
    return [struct.unpack("<i", body[1:5])[0] if body[0] & 1 and len(body) >= 5 else None
            for tag, body in harness.extra_fields(extra) if tag == 0x5455]


class entry_times(pkzip_case):
    def test_times_are_stored_clamped_and_exact_and_restored_to_the_second(self):
        utc = datetime.timezone.utc
        # (file time, extended timestamp expected)
        cases = [
            (int(datetime.datetime(2026, 1, 1, 12, 34, 57, tzinfo=utc).timestamp()), True),
            (int(datetime.datetime(2026, 7, 1, 3, 0, 1, tzinfo=utc).timestamp()), True),
            (int(datetime.datetime(1970, 1, 10, tzinfo=utc).timestamp()), True),
            (0, True),
            (2**31 - 1, True),
            (2**31, False),
            (-1, False),
            (int(datetime.datetime(1960, 5, 5, tzinfo=utc).timestamp()), False),
            (int(datetime.datetime(2040, 6, 1, 12, 0, 1, tzinfo=utc).timestamp()), False),
            (int(datetime.datetime(2110, 1, 1, tzinfo=utc).timestamp()), False),
        ]
        # A time_t of 32 bits tells no time outside them: there such a file cannot be looked at
        # (the nightly run's tests see what comes of that).
        cases = [case for case in cases
                 if harness.TIME_BITS == 64 or -2**31 <= case[0] < 2**31]
        zone = "America/New_York"
        names = {}
        for n, (mtime, _) in enumerate(cases):
            names[mtime] = "01%02d.LOG" % n
            self.write(names[mtime], b"day %d" % n, mtime)
        # Each time of every file is kept to 100 ns, as the system gave it when pkzip opened it.
        ntfs = {}
        for mtime in names:
            st = os.stat(os.path.join(self.logs, names[mtime]))
            times = (st.st_mtime_ns, st.st_atime_ns, st.st_ctime_ns)
            ntfs[mtime] = [tuple(harness.as_ntfs_time(t) for t in times)]
        result = subprocess.run([harness.PKZIP, "-ex", "logs/JANLOG.ZIP", "logs/01*.*"],
                                cwd=self.dir, env=dict(os.environ, TZ=zone),
                                capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(subprocess.run(["zipinfo", "-v", self.zip],
                                        capture_output=True).returncode, 0)
        with zipfile.ZipFile(self.zip) as z:
            infos = {i.filename: i for i in z.infolist()}
        for mtime, exact in cases:
            with self.subTest(mtime=mtime):
                info = infos[names[mtime]]
                # The DOS time is pkzip's local time, clamped whole to 1980 to 2107.
                local = datetime.datetime.fromtimestamp(mtime, zoneinfo.ZoneInfo(zone))
                dos = local.replace(second=local.second // 2 * 2).timetuple()[:6]
                dos = max((1980, 1, 1, 0, 0, 0), min(dos, (2107, 12, 31, 23, 59, 58)))
                self.assertEqual(info.date_time, dos)
                # To the second in the local header, where unzip takes it from, and to 100 ns in
                # the central directory.
                local = zip_local_extra(self.zip, info)
                self.assertEqual(extended_timestamps(local), [mtime] if exact else [])
                self.assertEqual(harness.ntfs_times(local), [])
                self.assertEqual(extended_timestamps(info.extra), [])
                self.assertEqual(harness.ntfs_times(info.extra), ntfs[mtime])
                self.assertEqual(info.create_system, 3)

        for restore_zone in ("UTC", zone):
            out = os.path.join(self.dir, "out-" + restore_zone.replace("/", "-"))
            restored = subprocess.run(["unzip", "-q", self.zip, "-d", out], capture_output=True,
                                      env=dict(os.environ, TZ=restore_zone))
            self.assertEqual(restored.returncode, 0, restored.stderr)
            for mtime, exact in cases:
                with self.subTest(mtime=mtime, restore_zone=restore_zone):
                    got = os.stat(os.path.join(out, names[mtime])).st_mtime
                    if exact:
                        self.assertEqual(got, mtime)
                        continue
                    # Without the extended timestamp, unzip takes the DOS time as its own local
                    # time. It counts 2100 as a leap year, so a time after February 2100 comes
                    # back a day late.
                    fields = infos[names[mtime]].date_time
                    want = datetime.datetime(*fields, tzinfo=zoneinfo.ZoneInfo(restore_zone))
                    if fields[:2] > (2100, 2):
                        want += datetime.timedelta(days=1)
                    self.assertEqual(got, want.timestamp())


class entry_modes(pkzip_case):
    def test_entries_keep_their_files_modes_and_unzip_restores_them(self):
        modes = {"010126.LOG": 0o640, "010226.LOG": 0o600, "010326.LOG": 0o755,
                 "010426.LOG": 0o444}
        for name, mode in modes.items():
            self.write(name, b"log " + name.encode())
            os.chmod(os.path.join(self.logs, name), mode)
        self.assertEqual(self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*").returncode, 0)
        with zipfile.ZipFile(self.zip) as z:
            for info in z.infolist():
                self.assertEqual(info.external_attr >> 16, stat.S_IFREG | modes[info.filename])
                self.assertEqual(info.create_system, 3)
        for mask in (0o022, 0):
            with self.subTest(umask=mask):
                out = os.path.join(self.dir, "out%o" % mask)
                restored = subprocess.run(["unzip", "-q", self.zip, "-d", out],
                                          preexec_fn=lambda: os.umask(mask), capture_output=True)
                self.assertEqual(restored.returncode, 0, restored.stderr)
                for name, mode in modes.items():
                    self.assertEqual(stat.S_IMODE(os.stat(os.path.join(out, name)).st_mode), mode)

    def test_unchanged_entries_keep_what_they_hold(self):
        # An entry made elsewhere, of the file's size, time and mode but other attributes (no
        # extra field, another version), stays as it is.
        self.write("010126.LOG", b"day one", time.mktime((2001, 2, 3, 4, 5, 6, 0, 0, -1)))
        os.chmod(os.path.join(self.logs, "010126.LOG"), 0o444)
        with zipfile.ZipFile(self.zip, "w") as z:
            info = zipfile.ZipInfo("010126.LOG", (2001, 2, 3, 4, 5, 6))
            info.external_attr = (stat.S_IFREG | 0o444) << 16
            z.writestr(info, b"day one")
        before = read_bytes(self.zip)
        result = self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*")
        self.assertEqual(result.stdout, UNCHANGED % b"010126.LOG")
        self.assertEqual(read_bytes(self.zip), before)


    def test_a_mode_changed_reaches_the_entry_and_its_data_stays(self):
        # The entry as pkzip or another archiver made it (one without a Unix mode: zipfile's of
        # another system), the file's mode then and after a chmod.
        cases = [("pkzip", 0o440, 0o640), ("pkzip", 0o644, 0o600),
                 ("another system", 0o644, 0o644)]
        for made_by, mode, changed in cases:
            with self.subTest(made_by=made_by, mode=oct(mode), changed=oct(changed)):
                shutil.rmtree(self.logs)
                os.mkdir(self.logs)
                self.write("010126.LOG", b"day one\r\n",
                           time.mktime((2026, 1, 1, 4, 5, 6, 0, 0, -1)))
                self.write("010226.LOG", b"day two\r\n")
                os.chmod(os.path.join(self.logs, "010126.LOG"), mode)
                if made_by == "pkzip":
                    self.assertEqual(self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*")
                                     .returncode, 0)
                else:
                    with zipfile.ZipFile(self.zip, "w") as z:
                        for name in ("010126.LOG", "010226.LOG"):
                            info = zipfile.ZipInfo.from_file(os.path.join(self.logs, name), name)
                            info.create_system = 0
                            info.external_attr = 0x20  # the DOS archive attribute alone
                            z.writestr(info, read_bytes(os.path.join(self.logs, name)))
                before = {name: raw_entry(self.zip, name)
                          for name in ("010126.LOG", "010226.LOG")}
                os.chmod(os.path.join(self.logs, "010126.LOG"), changed)
                os.chmod(os.path.join(self.logs, "010226.LOG"), 0o644)
                result = self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*")
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                updated = {name for name, entry in before.items()
                           if entry[6] != 3 or entry[5] >> 16 != os.stat(
                               os.path.join(self.logs, name)).st_mode}
                self.assertEqual(result.stdout, b"".join(
                    (UPDATING if name in updated else UNCHANGED) % name.encode()
                    for name in ("010126.LOG", "010226.LOG")))
                self.assertIn("010126.LOG", updated)
                for name, entry in before.items():
                    now = raw_entry(self.zip, name)
                    st_mode = os.stat(os.path.join(self.logs, name)).st_mode
                    # Its local header and data as they were, and the mode in the central
                    # directory's record.
                    self.assertEqual(now[9], entry[9])
                    self.assertEqual((now[5] >> 16, now[6]), (st_mode, 3) if name in updated
                                     else (entry[5] >> 16, entry[6]))
                out = os.path.join(self.dir, "out")
                shutil.rmtree(out, ignore_errors=True)
                restored = subprocess.run(["unzip", "-q", self.zip, "-d", out],
                                          preexec_fn=lambda: os.umask(0), capture_output=True)
                self.assertEqual(restored.returncode, 0, restored.stderr)
                self.assertEqual(stat.S_IMODE(os.stat(os.path.join(out, "010126.LOG")).st_mode),
                                 changed)
                # Then it is unchanged, and the archive is not written again.
                written = read_bytes(self.zip)
                self.assertEqual(self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*").stdout,
                                 UNCHANGED % b"010126.LOG" + UNCHANGED % b"010226.LOG")
                self.assertEqual(read_bytes(self.zip), written)


class names_not_matched(pkzip_case):
    def test_a_name_that_matches_nothing_is_a_warning_while_others_match(self):
        self.write("010126.LOG", b"day one")
        cases = [
            (["logs/010126.LOG", "logs/010226.LOG"], NAME_NOT_MATCHED % b"logs/010226.LOG"),
            (["logs/01*.*", "02*.*"], NAME_NOT_MATCHED % b"02*.*"),
        ]
        for patterns, warnings in cases:
            with self.subTest(patterns=patterns):
                if os.path.exists(self.zip):
                    os.unlink(self.zip)
                result = self.pkzip("-ex", "logs/JANLOG.ZIP", *patterns)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stdout, ADDING % b"010126.LOG")
                self.assertEqual(result.stderr, warnings)
                self.assertEqual(sorted(self.entries()), ["010126.LOG"])


    def test_on_the_journal_warnings_and_errors_carry_their_priorities(self):
        # A file stands for the journal's stream, named in JOURNAL_STREAM as systemd names it.
        self.write("010126.LOG", b"day one")
        cases = [
            (["logs/010126.LOG", "logs/010226.LOG"], 0,
             b"<4>" + NAME_NOT_MATCHED % b"logs/010226.LOG"),
            (["logs/02*.*"], 1, b"<4>" + NAME_NOT_MATCHED % b"logs/02*.*"
                                + b"<3>" + NO_FILE_MATCHES % b" logs/02*.*"),
            (["logs/01*.*", "logs/nowhere/01*.*"], 1,
             b"<3>" + CANNOT_READ % (b"logs/JANLOG.ZIP", b"logs/nowhere/",
                                     b"No such file or directory")),
        ]
        for patterns, status, said in cases:
            with self.subTest(patterns=patterns), tempfile.TemporaryFile() as journal:
                st = os.fstat(journal.fileno())
                done = subprocess.run([harness.PKZIP, "-ex", "logs/JANLOG.ZIP", *patterns],
                                      cwd=self.dir,
                                      env={"JOURNAL_STREAM": "%d:%d" % (st.st_dev, st.st_ino)},
                                      stdout=subprocess.DEVNULL, stderr=journal, timeout=60)
                self.assertEqual(done.returncode, status)
                journal.seek(0)
                self.assertEqual(journal.read(), said)


    def test_off_a_terminal_control_characters_of_names_are_question_marks(self):
        # Standard output and error are pipes, standard error the journal's stream: no name
        # makes a line of its own, or one of the priority it chooses.
        names = {b"01\r\n<3>forged.LOG": b"01??<3>forged.LOG",
                 b"01\x1b[31mescape.LOG": b"01?[31mescape.LOG",
                 b"01nel\xc2\x85.LOG": b"01nel?.LOG",
                 b"01caf\xc3\xa9 \xe2\x88\x99.LOG": b"01caf\xc3\xa9 \xe2\x88\x99.LOG"}
        for name in names:
            with open(os.path.join(os.fsencode(self.logs), name), "wb") as f:
                f.write(b"day log " + name)
        os.symlink("JANLOG.ZIP", os.path.join(self.logs, "\n<3>LINK.ZIP"))
        cases = [
            (["logs/JANLOG.ZIP", "logs/01*.*", b"logs/01\n<3>gone.LOG"], 0,
             b"".join(ADDING % names[name] for name in sorted(names)),
             b"<4>" + NAME_NOT_MATCHED % b"logs/01?<3>gone.LOG"),
            (["logs/\n<3>LINK.ZIP", "logs/01*.*"], 1, b"",
             b"<3>" + SYMBOLIC_LINK % b"logs/?<3>LINK.ZIP"),
        ]
        for args, status, out, said in cases:
            with self.subTest(args=args), tempfile.TemporaryFile() as journal:
                st = os.fstat(journal.fileno())
                done = subprocess.run([harness.PKZIP, "-ex", *args], cwd=self.dir,
                                      env={"JOURNAL_STREAM": "%d:%d" % (st.st_dev, st.st_ino)},
                                      stdout=subprocess.PIPE, stderr=journal, timeout=60)
                journal.seek(0)
                self.assertEqual((done.returncode, done.stdout, journal.read()),
                                 (status, out, said))

class directories_not_read(pkzip_case):
    """A member directory that pkzip cannot read, from its opening to the last read of its
    listing, stops it with nothing written: a file it could not see is never left out of the
    archive in silence."""

    def assert_nothing_written(self, result, said, before):
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr, said)
        self.assertEqual(sorted(os.listdir(self.logs)), before)

    def test_a_pattern_whose_directory_cannot_be_opened(self):
        self.write("010126.LOG", b"day one")
        cases = [
            ("logs/nowhere/", b"No such file or directory"),
            ("logs/010126.LOG/", b"Not a directory"),
        ]
        for directory, reason in cases:
            with self.subTest(directory=directory):
                result = self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*", directory + "01*.*")
                self.assert_nothing_written(
                    result, CANNOT_READ % (b"logs/JANLOG.ZIP", directory.encode(), reason),
                    ["010126.LOG"])

    def test_a_listing_that_fails_at_its_first_or_a_later_read(self):
        # A read of the kernel's records takes 32 KiB, at 32 bytes a name: 3,000 names need three,
        # and a failure of the second breaks the listing half way. In a small directory the
        # second read is the one that finds the end.
        cases = [(3, 1), (3, 2), (3000, 2)]
        for count, failing in cases:
            with self.subTest(names=count, failing_read=failing):
                for name in os.listdir(self.logs):
                    os.unlink(os.path.join(self.logs, name))
                names = ["01%02d%02d.LOG" % (n % 31 + 1, n // 31) for n in range(count)]
                for name in names:
                    self.write(name, b"day log")
                result = subprocess.run(
                    harness.failing("getdents64", failing,
                                    [harness.PKZIP, "-ex", "logs/JANLOG.ZIP", "logs/01*.*"]),
                    cwd=self.dir, env=harness.TRACED, capture_output=True, timeout=120)
                self.assert_nothing_written(
                    result, CANNOT_READ % (b"logs/JANLOG.ZIP", b"logs/", b"Input/output error"),
                    sorted(names))

    @needs_root
    def test_a_directory_that_may_not_be_read(self):
        # Directories nobody may enter and write in but not list (mode 0300).
        nobody = pwd.getpwnam("nobody")
        for directory in ("a", "b", "c"):
            os.mkdir(os.path.join(self.dir, directory))
            with open(os.path.join(self.dir, directory, "010126.LOG"), "wb") as f:
                f.write(b"day one in " + directory.encode())
            os.chown(os.path.join(self.dir, directory), nobody.pw_uid, -1)
        cases = [
            ("b", "", ["a/JANLOG.ZIP", "a/01*.*", "b/01*.*"], (b"a/JANLOG.ZIP", b"b/")),
            ("a", "", ["a/JANLOG.ZIP", "b/01*.*"], (b"a/JANLOG.ZIP", b"a/")),
            ("c", "c", ["../a/JANLOG.ZIP", "../a/01*.*", "01*.*"], (b"../a/JANLOG.ZIP", b"."))
        ]
        for unreadable, cwd, args, (archive, directory) in cases:
            with self.subTest(unreadable=unreadable, args=args):
                os.chmod(os.path.join(self.dir, unreadable), 0o300)
                result = self.pkzip_as_nobody("-ex", *args, cwd=os.path.join(self.dir, cwd))
                os.chmod(os.path.join(self.dir, unreadable), 0o755)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr,
                                 CANNOT_READ % (archive, directory, b"Permission denied"))
                for directory in ("a", "b", "c"):
                    self.assertEqual(os.listdir(os.path.join(self.dir, directory)),
                                     ["010126.LOG"])


class messages(pkzip_case):
    def test_failures_name_the_archive_and_what_caused_them(self):
        self.write("010126.LOG", b"day one")
        os.mkdir(os.path.join(self.logs, "DIR.ZIP"))
        cases = [
            (["nowhere/JANLOG.ZIP", "logs/01*.*"],
             CANNOT_READ % (b"nowhere/JANLOG.ZIP", b"nowhere/", b"No such file or directory")),
            (["logs/DIR.ZIP", "logs/01*.*"], NOT_PLAIN_FILE % b"logs/DIR.ZIP"),
            (["logs/", "logs/01*.*"], NAMES_A_DIRECTORY % b"logs/"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = self.pkzip("-ex", *args)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr, message)
                self.assertEqual(sorted(os.listdir(self.logs)), ["010126.LOG", "DIR.ZIP"])
                self.assertEqual(os.listdir(os.path.join(self.logs, "DIR.ZIP")), [])

    @needs_root
    def test_what_an_unprivileged_user_may_not_do_is_reported_and_nothing_is_written(self):
        nobody = pwd.getpwnam("nobody")
        cannot_write = {
            "nothing": CANNOT_WRITE_IN % (b"logs/JANLOG.ZIP", b"logs/", b"Permission denied"),
            "archived": CANNOT_WRITE % (b"logs/JANLOG.ZIP", b"Permission denied")}
        self.write("010126.LOG", b"day one")
        # No archive, no lock file yet; then an archive and its lock file made by root, and a
        # new day log for it.
        for setup in cannot_write:
            with self.subTest(setup=setup):
                if setup == "archived":
                    self.assertEqual(self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*")
                                     .returncode, 0)
                    self.write("010226.LOG", b"day two")
                before = {n: read_bytes(os.path.join(self.logs, n)) for n in os.listdir(self.logs)}
                result = self.pkzip_as_nobody("-ex", "logs/JANLOG.ZIP", "logs/01*.*")
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr, cannot_write[setup])
                self.assertEqual({n: read_bytes(os.path.join(self.logs, n))
                                  for n in os.listdir(self.logs)}, before)

        # A directory nobody may write in, with a day log nobody may not read: left out, with
        # nothing else to change.
        os.chown(self.logs, nobody.pw_uid, -1)
        os.chmod(os.path.join(self.logs, "010226.LOG"), 0o600)
        before = read_bytes(self.zip)
        result = self.pkzip_as_nobody("-ex", "logs/JANLOG.ZIP", "logs/01*.*")
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stderr, MEMBER_LEFT_OUT % (b"logs/JANLOG.ZIP",
                                                           b"logs/010226.LOG",
                                                           b"Permission denied"))
        self.assertEqual(read_bytes(self.zip), before)
        self.assertEqual(sorted(os.listdir(self.logs)),
                         [".JANLOG.ZIP.lock", "010126.LOG", "010226.LOG", "JANLOG.ZIP"])


class protected_archives(pkzip_case):
    def setUp(self):
        super().setUp()
        self.write("010126.LOG", b"day one")
        self.assertEqual(self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*").returncode, 0)
        self.write("010226.LOG", b"day two")

    def assert_refused(self, result, said):
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr, said)

    def listing(self):
        """Name -> (bytes, mode, owner) of each file in the log directory."""
        found = {}
        for name in os.listdir(self.logs):
            st = os.stat(os.path.join(self.logs, name))
            found[name] = (read_bytes(os.path.join(self.logs, name)), st.st_mode, st.st_uid)
        return found

    def test_an_archive_its_owner_may_not_write_is_not_replaced_even_by_root(self):
        for mode in (0o444, 0o464, 0o400):
            with self.subTest(mode=oct(mode)):
                os.chmod(self.zip, mode)
                before = self.listing()
                result = self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*")
                self.assert_refused(result, READ_ONLY % b"logs/JANLOG.ZIP")
                self.assertEqual(self.listing(), before)
        # With nothing to add it is not replaced, so not refused either.
        result = self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/010126.LOG")
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, UNCHANGED % b"010126.LOG", b""))

    @needs_root
    def test_another_users_archive_in_a_directory_open_to_all_is_not_taken_over(self):
        os.chmod(self.logs, 0o777)
        before = self.listing()
        result = self.pkzip_as_nobody("-ex", "logs/JANLOG.ZIP", "logs/01*.*")
        self.assert_refused(result, CANNOT_WRITE % (b"logs/JANLOG.ZIP", b"Permission denied"))
        self.assertEqual(self.listing(), before)


def getfacl(path):
    """The ACL of `path` as getfacl gives it, numeric, without its header."""
    return subprocess.run(["getfacl", "-cn", path], capture_output=True, check=True).stdout


class archive_access(pkzip_case):
    def add(self, mask, modes):
        """Writes a new day log of each mode in `modes` and adds them all under the umask
        `mask`."""
        for mode in modes:
            self.days = getattr(self, "days", 0) + 1
            name = "01%02d26.LOG" % self.days
            self.write(name, b"day %d" % self.days)
            os.chmod(os.path.join(self.logs, name), mode)
        result = subprocess.run([harness.PKZIP, "-ex", "logs/JANLOG.ZIP", "logs/01*.*"],
                                cwd=self.dir, capture_output=True, timeout=120,
                                preexec_fn=lambda: os.umask(mask))
        self.assertEqual((result.returncode, result.stderr), (0, b""))

    def mode(self):
        return stat.S_IMODE(os.stat(self.zip).st_mode)

    def test_an_archive_gives_no_more_than_its_members_and_the_umask(self):
        # The umask and members' modes of the new archive, then of one update, and the mode
        # that the archive has after each.
        cases = [
            (0o022, [0o640], 0o640, None, None),
            (0o022, [0o644], 0o644, None, None),
            (0o022, [0o644, 0o640], 0o640, None, None),
            (0o022, [0o604, 0o640], 0o600, None, None),
            (0o077, [0o644], 0o600, None, None),
            (0o022, [0o755], 0o644, None, None),
            (0o222, [0o444], 0o644, None, None),
            (0o277, [0o644], 0o600, None, None),
            (0o022, [0o644], 0o644, (0o022, [0o640]), 0o640),
            (0o022, [0o640], 0o640, (0o022, [0o644]), 0o640),
            (0o022, [0o644], 0o644, (0o077, [0o644]), 0o644),
            (0o077, [0o644], 0o600, (0o022, [0o644]), 0o600),
            (0o022, [0o644], 0o644, (0o022, [0o755]), 0o644),
        ]
        for mask, modes, want, update, then in cases:
            with self.subTest(umask=oct(mask), modes=modes, update=update):
                shutil.rmtree(self.logs)
                os.mkdir(self.logs)
                self.add(mask, modes)
                self.assertEqual(oct(self.mode()), oct(want))
                if update:
                    self.add(*update)
                    self.assertEqual(oct(self.mode()), oct(then))

    def test_an_updated_archive_keeps_its_own_mode_and_acl(self):
        self.add(0o022, [0o644])
        os.chmod(self.zip, 0o604)
        subprocess.run(["setfacl", "-m", "u:nobody:r", self.zip], check=True)
        self.add(0o022, [0o644])
        nobody = pwd.getpwnam("nobody").pw_uid
        acl = b"user::rw-\nuser:%d:r--\ngroup::---\nmask::r--\nother::r--\n\n" % nobody
        self.assertEqual(getfacl(self.zip), acl)
        # Narrowed by a member that its group and others may not read: the ACL's mask too.
        self.add(0o022, [0o600])
        self.assertEqual(getfacl(self.zip), b"user::rw-\nuser:%d:r--\t#effective:---\n"
                         b"group::---\nmask::---\nother::---\n\n" % nobody)
        self.assertEqual(self.mode(), 0o600)
        # An archive without an ACL gets none from the directory's default one.
        os.unlink(self.zip)
        os.chmod(os.path.join(self.logs, "010326.LOG"), 0o644)
        self.add(0o022, [0o644])
        subprocess.run(["setfacl", "-d", "-m", "u:nobody:rw", self.logs], check=True)
        self.add(0o022, [0o644])
        self.assertEqual(getfacl(self.zip), b"user::rw-\ngroup::r--\nother::r--\n\n")

    @needs_root
    def test_root_keeps_the_owner_and_group_of_an_archive_it_updates(self):
        nobody = pwd.getpwnam("nobody")
        self.add(0o022, [0o644])
        os.chown(self.zip, nobody.pw_uid, nobody.pw_gid)
        self.add(0o022, [0o644])
        st = os.stat(self.zip)
        self.assertEqual((st.st_uid, st.st_gid), (nobody.pw_uid, nobody.pw_gid))
        self.assertEqual(len(self.entries()), 2)


@needs_root
class members_access(pkzip_case):
    """Run by root, an archive gives nobody (the user denied here) no member's bytes that the
    member denies nobody: by its owner, group, mode or ACL, whether it changed or not."""

    def setUp(self):
        super().setUp()
        os.chmod(self.dir, 0o755)
        self.nobody = pwd.getpwnam("nobody")
        self.nogroup = self.nobody.pw_gid

    def day_log(self, name, mode, owner=0, group=0, acl=None):
        self.write(name, b"day log " + name.encode())
        path = os.path.join(self.logs, name)
        os.chown(path, owner, group)
        os.chmod(path, mode)
        if acl:
            subprocess.run(["setfacl", "-m", acl, path], check=True)

    def run_pkzip(self, as_nobody=False):
        args = ("-ex", "logs/JANLOG.ZIP", "logs/01*.*")
        if as_nobody:
            return self.pkzip_as_nobody(*args)
        return subprocess.run([harness.PKZIP, *args], cwd=self.dir, capture_output=True,
                              timeout=120, preexec_fn=lambda: os.umask(0o022))

    def nobody_reads(self, name):
        """Whether unzip, run as nobody, gives nobody the entry `name`'s bytes."""
        done = subprocess.run(["unzip", "-p", self.zip, name], capture_output=True,
                              user=self.nobody.pw_uid, group=self.nogroup, extra_groups=[])
        return done.returncode == 0 and done.stdout == b"day log " + name.encode()

    def test_the_archive_is_narrowed_to_what_every_member_gives(self):
        nobody, nogroup = self.nobody.pw_uid, self.nogroup
        denied = "u:nobody:---"
        # The day logs of the archive's first run, what changes before its second run (files
        # written or given another mode or ACL), and the archive's mode and ACL after each.
        cases = [
            ("a member whose owner, another user, may not read it",
             [("010126.LOG", 0o044, nobody, 0, None)], [], 0o600, None),
            ("a member of another group than the archive's",
             [("010126.LOG", 0o640, 0, 0, None)], [], 0o600, nogroup),
            ("a member of the archive's group",
             [("010126.LOG", 0o640, 0, nogroup, None)], [], 0o640, nogroup),
            ("a member that an ACL denies nobody, carried into the archive's",
             [("010126.LOG", 0o644, 0, 0, denied)], [],
             b"user::rw-\nuser:%d:---\ngroup::r--\nmask::r--\nother::r--\n\n" % nobody, None),
            ("one member that an ACL denies nobody, another that it does not",
             [("010126.LOG", 0o644, 0, 0, denied), ("010226.LOG", 0o644, 0, 0, None)], [],
             0o600, None),
            ("an unchanged member given a narrower mode",
             [("010126.LOG", 0o644, 0, 0, None)],
             [("chmod", "010126.LOG", 0o600), ("010226.LOG", 0o644, 0, 0, None)], 0o600, None),
            ("an unchanged member given an ACL that the new member shares",
             [("010126.LOG", 0o644, 0, 0, None)],
             [("setfacl", "010126.LOG", denied), ("010226.LOG", 0o644, 0, 0, denied)],
             b"user::rw-\nuser:%d:---\ngroup::r--\nmask::r--\nother::r--\n\n" % nobody, None),
        ]
        for why, first, then, want, archive_group in cases:
            with self.subTest(why):
                shutil.rmtree(self.logs)
                os.mkdir(self.logs)
                if archive_group is not None:
                    # An archive of nobody's group: nobody reads it as one of that group.
                    self.write("010101.LOG", b"day log 010101.LOG")
                    self.assertEqual(self.run_pkzip().returncode, 0)
                    os.chown(self.zip, 0, archive_group)
                for day in first:
                    self.day_log(*day)
                result = self.run_pkzip()
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                for change in then:
                    if change[0] == "chmod":
                        os.chmod(os.path.join(self.logs, change[1]), change[2])
                    elif change[0] == "setfacl":
                        subprocess.run(["setfacl", "-m", change[2],
                                        os.path.join(self.logs, change[1])], check=True)
                    else:
                        self.day_log(*change)
                if then:
                    result = self.run_pkzip()
                    self.assertEqual((result.returncode, result.stderr), (0, b""))
                if isinstance(want, bytes):
                    self.assertEqual(getfacl(self.zip), want)
                else:
                    self.assertEqual(getfacl(self.zip)[-1:], b"\n")
                    self.assertEqual(oct(stat.S_IMODE(os.stat(self.zip).st_mode)), oct(want))
                    self.assertNotIn(b"mask", getfacl(self.zip))
                may = want == 0o640
                for name in sorted(os.listdir(self.logs)):
                    if name.startswith("0101"):
                        continue
                    if name.endswith(".LOG"):
                        self.assertEqual(self.nobody_reads(name), may, name)

    def test_a_member_whose_archive_s_owner_may_not_read_it_is_left_out(self):
        # nobody's log directory and empty archive; root's day log, which nobody may not read.
        os.chown(self.logs, self.nobody.pw_uid, self.nogroup)
        self.write("JANLOG.ZIP", b"")
        os.chown(self.zip, self.nobody.pw_uid, self.nogroup)
        os.chmod(self.zip, 0o600)
        self.day_log("010126.LOG", 0o600)
        said = MEMBER_UNREADABLE_TO_OWNER % (b"logs/JANLOG.ZIP", b"logs/010126.LOG")
        result = self.run_pkzip()
        # With nothing else to add, nothing is written.
        self.assertEqual((result.returncode, result.stdout, result.stderr), (2, b"", said))
        st = os.stat(self.zip)
        self.assertEqual((read_bytes(self.zip), st.st_uid, stat.S_IMODE(st.st_mode)),
                         (b"", self.nobody.pw_uid, 0o600))
        # Unchanged members count too: nobody's archive holds nobody's day log, which then
        # becomes root's alone; a new day log is added, by root and by nobody, and the day log
        # left out keeps its entry as it was.
        os.chown(os.path.join(self.logs, "010126.LOG"), self.nobody.pw_uid, self.nogroup)
        self.assertEqual(self.run_pkzip(as_nobody=True).returncode, 0)
        os.chown(os.path.join(self.logs, "010126.LOG"), 0, 0)
        self.day_log("010226.LOG", 0o644, self.nobody.pw_uid, self.nogroup)
        old_entry = raw_entry(self.zip, "010126.LOG")
        for as_nobody in (False, True):
            with self.subTest(as_nobody=as_nobody):
                result = self.run_pkzip(as_nobody)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (2, ADDING % b"010226.LOG" if not as_nobody
                                  else UPDATING % b"010226.LOG", said))
                self.assertEqual(raw_entry(self.zip, "010126.LOG"), old_entry)
                self.assertEqual(stored_entries(self.zip)[b"010226.LOG"], b"day log 010226.LOG")
                st = os.stat(self.zip)
                self.assertEqual((st.st_uid, stat.S_IMODE(st.st_mode)),
                                 (self.nobody.pw_uid, 0o600))
                self.assertEqual(sorted(os.listdir(self.logs)),
                                 [".JANLOG.ZIP.lock", "010126.LOG", "010226.LOG", "JANLOG.ZIP"])
                self.day_log("010226.LOG", 0o644, self.nobody.pw_uid, self.nogroup)
                os.utime(os.path.join(self.logs, "010226.LOG"), (1e9, 1e9))
        # With nothing new it is not replaced, so not refused either.
        os.unlink(os.path.join(self.logs, "010226.LOG"))
        result = self.run_pkzip()
        self.assertEqual((result.returncode, result.stderr), (0, b""))


def current_umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


@harness.native_only("qemu-user makes the program's brk and mmap calls its own way, and its own "
                     "allocations fail with the program's")
class out_of_memory(pkzip_case):
    @unittest.skipIf(os.environ.get("TEVRASK_SANITIZED") == "1",
                     "the sanitizers' allocator takes memory in its own way, which the sweep's "
                     "counts are not of")
    def test_memory_that_runs_out_anywhere_is_said_and_nothing_is_written(self):
        # Many members, so that their names take memory, one changed and one new; each run makes
        # the heap's growth fail from one of its brk calls on, as every mmap of pkzip's own does,
        # so that glibc's malloc can get no more memory from there. The calls are counted in a
        # traced run: those before pkzip's first look at its standard streams (fcntl F_GETFD) are
        # the dynamic loader's and the C library's.
        for i in range(2000):
            self.write("01%04d.LOG" % i, b"x")
        self.write("01A.LOG", b"day one\r\n")
        self.assertEqual(self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*").returncode, 0)
        self.write("01A.LOG", b"day one, longer\r\n" * 30000)
        self.write("01B.LOG", b"day two\r\n")
        fixture = os.path.join(self.dir, "fixture")
        shutil.copytree(self.logs, fixture)
        trace = os.path.join(self.dir, "trace")
        clean = subprocess.run(["strace", "-o", trace, "-e", "trace=mmap,brk,fcntl",
                                harness.PKZIP, "-ex", "logs/JANLOG.ZIP", "logs/01*.*"],
                               cwd=self.dir, capture_output=True, timeout=120)
        self.assertEqual((clean.returncode, clean.stderr), (0, b""))
        calls = read_bytes(trace).decode("latin-1").splitlines()
        start = next(i for i, line in enumerate(calls) if line.startswith("fcntl(0, F_GETFD)"))
        mmaps = sum(line.startswith("mmap(") for line in calls[:start])
        brks = sum(line.startswith("brk(") for line in calls[:start])
        total = sum(line.startswith("brk(") for line in calls)
        said = 0
        for n in range(brks + 1, total + 2):
            with self.subTest(brk=n):
                shutil.rmtree(self.logs)
                shutil.copytree(fixture, self.logs)
                result = subprocess.run(
                    ["strace", "-o", "/dev/null", "-e", "trace=mmap,brk",
                     "-e", "inject=brk:retval=0:when=%d+" % n,
                     "-e", "inject=mmap:error=ENOMEM:when=%d+" % (mmaps + 1),
                     harness.PKZIP, "-ex", "logs/JANLOG.ZIP", "logs/01*.*"],
                    cwd=self.dir, capture_output=True, timeout=120)
                if result.returncode == 0:
                    self.assertEqual((result.stdout, result.stderr), (clean.stdout, b""))
                    continue
                said += 1
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (1, b"", PKZIP_OUT_OF_MEMORY % b"logs/JANLOG.ZIP"))
                self.assertEqual(sorted(os.listdir(self.logs)), sorted(os.listdir(fixture)))
                self.assertEqual(read_bytes(self.zip),
                                 read_bytes(os.path.join(fixture, "JANLOG.ZIP")))
        self.assertGreater(said, 0, "memory never ran out")

    def test_memory_that_runs_out_in_the_zip_library_is_said_and_nothing_is_written(self):
        # libzip's and zlib's allocations are small and come from memory that the C library holds,
        # out of the sweep's reach: here they fail from the Nth on, for each N until the update
        # gets through, one member changed.
        failing_alloc = os.path.join(os.path.dirname(harness.PKZIP), "libfailing_alloc.so")
        if not os.path.exists(failing_alloc):
            self.skipTest("the failing allocations are built only for the native build without "
                          "sanitizers")
        for day in ("010126.LOG", "010226.LOG", "010326.LOG"):
            self.write(day, b"%s\r\n" % day.encode() * 3000)
        self.assertEqual(self.pkzip("-ex", "logs/JANLOG.ZIP", "logs/01*.*").returncode, 0)
        self.write("010226.LOG", b"changed\r\n" * 3000)
        fixture = os.path.join(self.dir, "fixture")
        shutil.copytree(self.logs, fixture)
        env = {**os.environ, "LD_PRELOAD": failing_alloc}
        for n in range(1, 1000):
            shutil.rmtree(self.logs)
            shutil.copytree(fixture, self.logs)
            result = subprocess.run([harness.PKZIP, "-ex", "logs/JANLOG.ZIP", "logs/01*.*"],
                                    cwd=self.dir, capture_output=True, timeout=120,
                                    env={**env, "FAILING_ALLOC_FROM": str(n)})
            if result.returncode == 0:
                break
            with self.subTest(failing_from=n):
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (1, b"", PKZIP_OUT_OF_MEMORY % b"logs/JANLOG.ZIP"))
                self.assertEqual(sorted(os.listdir(self.logs)), sorted(os.listdir(fixture)))
                self.assertEqual(read_bytes(self.zip),
                                 read_bytes(os.path.join(fixture, "JANLOG.ZIP")))
        self.assertGreater(n, 1, "no allocation of the zip library failed")
        self.assertEqual(result.returncode, 0, "the update never got through")
        with zipfile.ZipFile(self.zip) as z:
            self.assertEqual(z.read("010226.LOG"), b"changed\r\n" * 3000)


class closed_standard_streams(pkzip_case):
    def test_nothing_said_lands_in_a_file_that_pkzip_opens(self):
        # Closed, a standard stream's descriptor would be the next one opened, and with all three
        # closed standard error would be the new archive's. Said there: a name not matched, the
        # files added, and a failure once the new archive is at its name (strace makes the flush
        # of the directory, pkzip's second fsync, fail).
        days = {"010126.LOG": b"day one\r\n" * 50, "010226.LOG": b"day two\r\n" * 50}
        for name, content in days.items():
            self.write(name, content)
        runs = [([], 0), (["strace", "-o", "/dev/null", "-e", "trace=fsync",
                           "-e", "inject=fsync:error=EIO:when=2"], 1)]
        for closed in ("1>&- 2>&-", "0<&- 1>&- 2>&-"):
            for traced, status in runs:
                with self.subTest(closed=closed, traced=traced):
                    for leftover in ("JANLOG.ZIP", ".JANLOG.ZIP.lock"):
                        if os.path.exists(os.path.join(self.logs, leftover)):
                            os.unlink(os.path.join(self.logs, leftover))
                    result = subprocess.run(
                        [*traced, "sh", "-c", 'exec "$0" "$@" ' + closed, harness.PKZIP, "-ex",
                         "logs/JANLOG.ZIP", "logs/01*.*", "logs/02*.*"],
                        cwd=self.dir, capture_output=True, timeout=120,
                        # LeakSanitizer, in the sanitizer build, cannot work under strace's ptrace.
                        env={**os.environ, "ASAN_OPTIONS": "detect_leaks=0"})
                    self.assertEqual(result.returncode, status)
                    self.assertEqual({name: entry[0] for name, entry in self.entries().items()},
                                     days)
                    self.assertEqual(sorted(os.listdir(self.logs)),
                                     [".JANLOG.ZIP.lock", "010126.LOG", "010226.LOG",
                                      "JANLOG.ZIP"])
                    self.assertEqual(read_bytes(os.path.join(self.logs, ".JANLOG.ZIP.lock")),
                                     b"")
                    for name, content in days.items():
                        self.assertEqual(read_bytes(os.path.join(self.logs, name)), content)

if __name__ == "__main__":
    harness.main("--pkzip")
