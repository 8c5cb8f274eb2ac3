#!/usr/bin/env python3
"""End-to-end tests of option z: tevrask hands each month's files to pkzip before it prunes,
with our own pkzip (found beside tevrask) and with stand-in archivers on PATH."""

import hashlib
import io
import itertools
import os
import pwd
import shutil
import stat
import subprocess
import unittest
import zipfile
import zlib

import both_systems
import harness
from harness import (BANNER, DATA_BEFORE_ARCHIVE, DECEMBER, ERASER, INVENTORY, JANUARY,
                     KEPT_ARCHIVE_UNREADABLE, KEPT_CHANGED, KEPT_LOGON_LIST_UNREADABLE,
                     KEPT_NOT_UPDATED, KEPT_NO_ENTRY, KEPT_SPECIAL_ENTRY, KEPT_UNREADABLE,
                     LEFT_NOT_LOOKED_AT, LEFT_NOT_PLAIN_FILE, LOGFILE_NOT_REMOVED,
                     LOGON_LIST_NOT_REMOVED, LOG_BANNER, LOL_NOT_INTACT, MEMBER_LEFT_OUT,
                     MEMBER_UNREADABLE_TO_OWNER, NOT_A_ZIP_ARCHIVE, NOT_INTACT, PEER_ARCHIVERS,
                     PKZIP_NOT_FOUND, PKZIP_NOT_RUN, REMOVED_LOGFILE, REMOVED_LOGON_LIST,
                     REMOVED_NO_DAYS, SYMBOLIC_LINK, WOULD_REMOVE_LOGFILE, WOULD_REMOVE_LOGON_LIST,
                     ZIPFILE_NOT_UPDATED, ZIPFILE_UPDATED, ZIPPING, archive_case, as_log,
                     damage_entry, day_files, exec_our_pkzip, log_summary, lol, month_log,
                     month_reports, our_pkzip, peer_archive, plain, pruning, raw_entries,
                     read_bytes, removed_report, summary, with_lol, words, would_summary)


def first_two_not_intact(names, line=NOT_INTACT, *values):
    """The lines of the first two of the day logs `names` of January, kept because their archive
    does not give them, or their logon list files, back: `line`, with the `values` after the day
    log and the archive."""
    return b"".join(line % (name, b"JANLOG.ZIP", *values) for name in names[:2])


# A mount namespace is the run's own, but making one takes root, and it mounts a file system.
needs_a_mount_namespace = unittest.skipUnless(
    os.geteuid() == 0 and os.environ.get("CI") == "true",
    "mounts a file system in a mount namespace: runs only as root with CI=true")


class monthly_archives(archive_case):
    def test_a_year_of_day_logs_is_archived_before_it_is_pruned(self):
        # Three days of every month of 2025, and the first three days of January 2026.
        names = [b"%02d%02d25.LOG" % (month, day) for month in range(1, 13) for day in (1, 2, 3)]
        names += [b"01%02d26.LOG" % day for day in (1, 2, 3)]
        self.make_logs(names)
        self.write(b"01notes.txt", b"anything that begins with 01 goes to January")
        contents = {name: read_bytes(os.path.join(self.logs, name))
                    for name in os.listdir(self.logs)}

        result = self.run_z("-dlz", "logs", "14")
        pruned = names[:-14]
        self.assertEqual(result.stdout, b"")
        self.assert_run(result, 0, pruning(pruned), 25, 14, months=range(1, 13))

        # Every file of each month, the deleted ones too, is in its month's archive unchanged.
        for month in range(1, 13):
            expected = sorted(n for n in contents if n.startswith(b"%02d" % month))
            with zipfile.ZipFile(os.fsdecode(self.archive(month))) as z:
                self.assertEqual(sorted(os.fsencode(n) for n in z.namelist()), expected)
                for name in expected:
                    self.assertEqual(z.read(os.fsdecode(name)), contents[name])
                    info = z.getinfo(os.fsdecode(name))
                    self.assertEqual(info.compress_type, zipfile.ZIP_DEFLATED)
        self.assertEqual(subprocess.run(["unzip", "-tqq", self.archive(1)]).returncode, 0)

    def test_the_nightly_run_updates_changed_months_and_leaves_the_rest_alone(self):
        self.make_logs([b"030125.LOG", b"030225.LOG", b"040125.LOG"])
        self.assertEqual(self.run_z("-dz", "logs", "9999").status, 0)
        april = read_bytes(self.archive(4))
        self.make_logs([b"030325.LOG"])
        self.write(b"030125.LOG", b"grown overnight\r\n")

        result = self.run_z("-dz", "logs", "9999")
        self.assertEqual(result.status, 0)
        self.assert_console(result, BANNER + INVENTORY + month_reports({3, 4}) + summary(0, 4))
        self.assert_archive_holds(self.archive(3), [b"030125.LOG", b"030125.LOL", b"030225.LOG",
                                                    b"030225.LOL", b"030325.LOG", b"030325.LOL"])
        self.assertEqual(read_bytes(self.archive(4)), april)

    def test_months_without_files_start_no_archiver(self):
        self.stand_in(exec_our_pkzip())
        self.make_logs([b"030125.LOG", b"040125.LOG", b"040225.LOG"])
        self.write(b"MAIN.LOG", b"no day log")
        result = self.run_z("-dz", "logs", "1")
        self.assertEqual(result.status, 0)
        self.assert_console(result, BANNER + INVENTORY + month_reports({3, 4})
                            + pruning([b"030125.LOG", b"040125.LOG"]) + summary(2, 1))
        self.assertEqual(self.recorded_calls(), [
            [b"-ex", b"logs/MARLOG.ZIP", b"logs/03*.*"],
            [b"-ex", b"logs/APRLOG.ZIP", b"logs/04*.*"],
        ])
        # MAIN.LOG belongs to no month and is no day log: never archived, never deleted.
        self.assertEqual(self.files(), [b".APRLOG.ZIP.lock", b".MARLOG.ZIP.lock", b"040225.LOG",
                                        b"040225.LOL", b"APRLOG.ZIP", b"MAIN.LOG", b"MARLOG.ZIP"])

    def test_stray_files_of_a_month_are_archived_without_day_logs(self):
        self.stand_in()
        self.write(b"01abc", b"left behind")
        result = self.run_z("-lz", "logs", "14")
        self.assert_run(result, 0, b"", 0, 0, months={1})
        self.assertEqual(self.recorded_calls(), [[b"-ex", b"logs/JANLOG.ZIP", b"logs/01*.*"]])

    def test_no_shell_reads_the_directory_name(self):
        directory = b"logs; touch pwned1 & $(touch pwned2) `touch pwned3` | * ? 'q' \"qq\" \\"
        os.mkdir(os.path.join(self.cwd, directory))
        self.logs = os.path.join(self.cwd, directory)
        self.make_logs([b"050125.LOG", b"050225.LOG"])
        self.stand_in()
        result = self.run_z("-dz", directory, "1")
        self.assertEqual(result.status, 2, result.console)
        self.assertEqual(self.recorded_calls(),
                         [[b"-ex", directory + b"/MAYLOG.ZIP", directory + b"/05*.*"]])

        # Our pkzip takes the directory as it is too, and the run reads its archive back there.
        before = self.snapshot()
        result = self.run_z("-z", directory, "1", path=harness.SYSTEM_PATH)
        self.assertEqual(result.status, 0, result.console)
        self.assertIn(plain(REMOVED_LOGFILE % b"050125.LOG"), result.console)
        self.assertNotIn(b"050125.LOG", self.files())
        self.assert_nothing_lost(before)
        for root, _, files in os.walk(self.cwd):
            self.assertFalse([f for f in files if f.startswith(b"pwned")], root)

    def test_the_archiver_on_path_comes_before_the_one_beside_tevrask(self):
        self.stand_in()
        self.make_logs([b"060125.LOG"])
        result = self.run_z("-z", "logs", "1")
        self.assertEqual(result.status, 0)
        self.assertEqual(len(self.recorded_calls()), 1)
        self.assertFalse(os.path.exists(self.archive(6)))


    @needs_a_mount_namespace
    @harness.native_only("under qemu-user, qemu answers a look at /proc/self/exe itself, with or "
                         "without /proc")
    def test_without_proc_the_archiver_beside_tevrask_is_found_by_the_path_tevrask_was_run_by(self):
        # tevrask and our pkzip alone in a directory, run with a /proc in which nothing is.
        alone = os.path.join(self.cwd, b"alone")
        os.mkdir(alone)
        shutil.copy(harness.TEVRASK, alone)
        shutil.copy(our_pkzip(), alone)
        os.mkdir(os.path.join(self.cwd, b"linked"))
        os.symlink(b"../alone/tevrask", os.path.join(self.cwd, b"linked", b"tevrask"))
        without_proc = ["unshare", "-m", "sh", "-c",
                        'mount -t tmpfs none /proc && ! test -e /proc/self/exe && exec "$@"', "-"]
        probe = self.run_tevrask(*without_proc, harness.TEVRASK, program=without_proc[0])
        if not probe.console.startswith(plain(BANNER)):
            self.skipTest("tevrask does not run cleanly without /proc (a sanitizer build)")
        cases = [(os.path.join(alone, b"tevrask"), {3}),
                 (b"alone/tevrask", {3}),
                 # As /proc/self/exe would name it: where the executable really is.
                 (b"linked/tevrask", {3}),
                 # A name without "/" was found on PATH, in a relative entry that the lookup
                 # passes over, and says nothing of where tevrask is.
                 (b"tevrask", set())]
        for program, archived in cases:
            with self.subTest(program=program):
                shutil.rmtree(self.logs)
                os.mkdir(self.logs)
                self.make_logs([b"030125.LOG", b"030225.LOG"])
                before = self.snapshot()
                result = self.run_tevrask(
                    *without_proc, program, b"-dz", b"logs", b"1", program=without_proc[0],
                    env={"PATH": "alone:" + harness.SYSTEM_PATH, "LC_ALL": "C"})
                if archived:
                    self.assertEqual(result.status, 0, result.console)
                    self.assert_console(result, BANNER + INVENTORY + month_reports(archived)
                                        + pruning([b"030125.LOG"]) + summary(1, 1))
                    with zipfile.ZipFile(os.fsdecode(self.archive(3))) as z:
                        self.assertEqual({os.fsencode(n): z.read(n) for n in z.namelist()},
                                         before)
                else:
                    self.assertEqual(result.status, 2, result.console)
                    self.assert_console(result, BANNER + INVENTORY + 2 * (ZIPPING + ERASER)
                                        + ZIPPING + PKZIP_NOT_FOUND
                                        + ZIPFILE_NOT_UPDATED % b"MARLOG.ZIP"
                                        + 9 * (ZIPPING + ERASER)
                                        + KEPT_NOT_UPDATED % (b"030125.LOG", b"MARLOG.ZIP")
                                        + summary(0, 2))
                    self.assertEqual(self.snapshot(), before)

    def test_the_archiver_is_told_which_directory_the_run_opened(self):
        # Whatever the run itself was given in its environment.
        self.stand_in("printf '%s' \"$TEVRASK_LOG_DIRECTORY\" > told")
        self.make_logs([b"060125.LOG"])
        result = self.run_z("-z", "logs", "1", extra_env={"TEVRASK_LOG_DIRECTORY": "1:2"})
        self.assertEqual(result.status, 0, result.console)
        st = os.stat(self.logs)
        self.assertEqual(read_bytes(os.path.join(self.cwd, b"told")),
                         b"%d:%d" % (st.st_dev, st.st_ino))


class day_logs_that_change(archive_case):
    def test_a_day_log_changed_after_the_inventory_waits_for_the_next_night(self):
        real = os.fsdecode(our_pkzip())
        changes = {
            "appended": ("printf 'appended\\r\\n' >> logs/010126.LOG",
                         b"day log 010126.LOG\r\nappended\r\n"),
            # Other bytes of its size, its time set back: the archiver takes it for unchanged.
            "rewritten": ("touch -r logs/010126.LOG was; printf 'DAY LOG 010126.log\\r\\n' > "
                          "logs/010126.LOG; touch -r was logs/010126.LOG",
                          b"DAY LOG 010126.log\r\n"),
        }
        names = [b"01%02d26.LOG" % day for day in range(1, 9)]
        for (how, (change, changed)), when in itertools.product(
                changes.items(), ("after the archiver read it", "before the archiver read it")):
            change = 'case "$3" in logs/01*) %s;; esac' % change
            then = ('"%s" "$@" || exit 1; %s' % (real, change) if when.startswith("after")
                    else '%s; exec "%s" "$@"' % (change, real))
            with self.subTest(change=how, when=when):
                for name in os.listdir(self.logs):
                    os.unlink(os.path.join(self.logs, name))
                self.make_logs(names)
                before = self.snapshot()
                self.stand_in(then)
                result = self.run_z("-dlz", "logs", "4")
                kept = KEPT_CHANGED % b"010126.LOG"
                self.assertEqual(result.status, 2, result.console)
                self.assert_console(result, BANNER + INVENTORY + month_reports({1}) + kept
                                    + pruning(names[1:4]) + summary(3, 5))
                self.assertEqual(self.activity_log(), LOG_BANNER + month_log({1}) + as_log(kept)
                                 + as_log(pruning(names[1:4]))
                                 + log_summary(3, 5))
                os.unlink(os.path.join(self.cwd, b"TEVRASK.LOG"))
                # The changed day log and its logon list file stay; what the archive holds of
                # it is what was there when the archiver read it.
                self.assertEqual(self.files(), [b".JANLOG.ZIP.lock"]
                                 + with_lol([names[0]] + names[4:]) + [b"JANLOG.ZIP"])
                self.assertEqual(read_bytes(os.path.join(self.logs, names[0])), changed)
                if when == "before the archiver read it":
                    before[names[0]] = changed
                self.assert_nothing_lost(before)


class large_day_logs(archive_case):
    @harness.release_build_only
    @harness.native_only("the address-space limit would fall on qemu-user, whose translator "
                         "cannot have its buffer under it")
    def test_a_day_log_larger_than_the_address_space_is_archived_read_back_and_deleted(self):
        # Neither pkzip nor the read-back holds a day log in memory: one of 300 MB that does not
        # compress goes through a run whose address space (pkzip's too) is limited to 400 MB.
        digest = hashlib.sha256()
        with open(os.path.join(self.logs, b"010126.LOG"), "wb") as f:
            for _ in range(300):
                piece = os.urandom(10**6)
                digest.update(piece)
                f.write(piece)
        self.write(b"010226.LOG", b"day two\r\n")
        result = self.run_tevrask("--as=400000000", "--", harness.TEVRASK, "-dlz", "logs", "1",
                                  program="/usr/bin/prlimit", timeout=600)
        self.assert_run(result, 0, harness.removed_report(b"010126.LOG")[0], 1, 1, months={1})
        self.assertEqual(self.files(), [b".JANLOG.ZIP.lock", b"010226.LOG", b"JANLOG.ZIP"])
        self.assertEqual(subprocess.run(["unzip", "-tqq", self.archive(1)]).returncode, 0)
        archived = hashlib.sha256()
        with zipfile.ZipFile(os.fsdecode(self.archive(1))) as z:
            self.assertEqual(z.namelist(), ["010126.LOG", "010226.LOG"])
            with z.open("010126.LOG") as entry:
                while piece := entry.read(1 << 20):
                    archived.update(piece)
        self.assertEqual(archived.hexdigest(), digest.hexdigest())


# A stand-in archiver that writes the month's archive anew with Python's zipfile: for each file
# that its pattern matches (case ignored), the (entry, bytes) pairs of ENTRIES, an expression of the
# file's `name` and `data`; an entry is a name, or made_on(system, attributes, name), the ZipInfo of
# an entry made on that system with those external attributes.
PYTHON_ARCHIVER = """
import fnmatch, os, sys, zipfile
archive, pattern = sys.argv[2], sys.argv[3]


def made_on(system, attributes, name):
    info = zipfile.ZipInfo(name, (2026, 1, 1, 0, 0, 0))
    info.create_system, info.external_attr = system, attributes
    return info



directory, wanted = os.path.split(pattern)
with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
    for name in sorted(os.listdir(directory)):
        if fnmatch.fnmatch(name.upper(), wanted.upper()):
            with open(os.path.join(directory, name), "rb") as f:
                data = f.read()
            for entry, content in ENTRIES:
                z.writestr(entry, content)
"""

# Appended to PYTHON_ARCHIVER: each entry's recorded CRC-32 made that of the file it is named for,
# its data left as it is.
FORGED_CRC = """
import struct, zlib
with zipfile.ZipFile(archive) as z:
    recorded = {info.CRC: info.filename for info in z.infolist()}
with open(archive, "rb") as f:
    content = f.read()
for crc, name in recorded.items():
    with open(os.path.join(directory, name), "rb") as f:
        content = content.replace(struct.pack("<I", crc), struct.pack("<I", zlib.crc32(f.read())))
with open(archive, "wb") as f:
    f.write(content)
"""

# Appended to PYTHON_ARCHIVER: each entry's recorded CRC-32 made another, its data left as it is.
OTHER_CRC = """
import struct
with zipfile.ZipFile(archive) as z:
    recorded = [info.CRC for info in z.infolist()]
with open(archive, "rb") as f:
    content = f.read()
for crc in recorded:
    content = content.replace(struct.pack("<I", crc), struct.pack("<I", crc ^ 1))
with open(archive, "wb") as f:
    f.write(content)
"""


# A stand-in archiver that stores each file that its pattern matches as Info-ZIP's zip -y stores a
# symbolic link: a link of the file's name, whose target is the file's bytes.
ZIP_LINKS = """
import glob, os, subprocess, sys, tempfile
links = tempfile.mkdtemp()
for path in glob.glob(sys.argv[3]):
    with open(path, "rb") as f:
        os.symlink(f.read(), os.path.join(links, os.path.basename(path)))
subprocess.run(["zip", "-qyj", sys.argv[2]] + sorted(glob.glob(links + "/*")), check=True)
"""

class archives_read_back(archive_case):
    """Under z a file goes only when its month's archive, read back, gives back its bytes."""

    def python_archiver(self, entries, then=""):
        self.python_stand_in(PYTHON_ARCHIVER.replace("ENTRIES", entries) + then)

    def python_stand_in(self, script):
        path = os.path.join(self.bin, b"archiver.py")
        with open(path, "w") as f:
            f.write(script)
        self.stand_in('exec /usr/bin/python3 "%s" "$@"' % os.fsdecode(path))

    def run_on_four_days(self, names, options="-dlz"):
        """Four day logs of January, two of them due; the run's result and console reports, and
        the day logs and logon list files as they were."""
        for name in os.listdir(self.logs):
            os.unlink(os.path.join(self.logs, name))
        for name in os.listdir(self.cwd):
            if name == b"TEVRASK.LOG":
                os.unlink(os.path.join(self.cwd, name))
        self.make_logs(names)
        before = self.snapshot()
        return self.run_z(options, "logs", "2"), before

    def assert_reports(self, result, reports, removed):
        # Two days are due: a run that could not delete both ends with status 2.
        self.assert_run(result, 0 if removed == 2 else 2, reports, removed, 4 - removed,
                        months={1})
        self.assertEqual(result.stdout, b"")

    def test_what_the_archive_does_not_give_back_is_kept(self):
        names = [b"01%02d26.LOG" % day for day in range(1, 5)]
        same_size_other_bytes = "[(name, bytes([data[0] ^ 1]) + data[1:])]"
        cases = {
            "writes nothing": None,
            "stores other bytes": '[(name, b"other bytes")]',
            "stores other bytes of the same size": same_size_other_bytes,
            "stores the day logs only": '[(name, data)] if name.endswith(".LOG") else []',
        }
        for archiver, entries in cases.items():
            with self.subTest(archiver=archiver):
                if entries is None:
                    self.stand_in()
                else:
                    self.python_archiver(entries)
                result, before = self.run_on_four_days(names)
                line = {"writes nothing": (KEPT_ARCHIVE_UNREADABLE, b"No such file or directory"),
                        "stores the day logs only": (LOL_NOT_INTACT,)}.get(archiver, (NOT_INTACT,))
                self.assert_reports(result, first_two_not_intact(names, *line), 0)
                self.assertEqual(day_files(self.snapshot()), before)

    def test_an_entry_whose_data_is_not_what_its_crc_says_is_not_intact(self):
        # Its recorded size is the file's, and its data other bytes of that size, its recorded
        # CRC-32 the file's, or the file's bytes, its recorded CRC-32 another: the CRC-32 of the
        # data, checked as its end is read, tells.
        names = [b"01%02d26.LOG" % day for day in range(1, 5)]
        cases = {
            "other bytes": ("[(name, bytes([data[0] ^ 1]) + data[1:])]", FORGED_CRC, 0),
            "another CRC-32": ("[(name, data)]", OTHER_CRC, 1),
        }
        for forged, (entries, then, crc_change) in cases.items():
            with self.subTest(forged=forged):
                self.python_archiver(entries, then=then)
                result, before = self.run_on_four_days(names)
                self.assert_reports(result, first_two_not_intact(names), 0)
                self.assertEqual(day_files(self.snapshot()), before)
                with zipfile.ZipFile(os.fsdecode(self.archive(1))) as z:
                    for name in names:
                        info = z.getinfo(os.fsdecode(name))
                        self.assertEqual((info.file_size, info.CRC),
                                         (len(before[name]), zlib.crc32(before[name]) ^ crc_change))
                        with self.assertRaisesRegex(zipfile.BadZipFile, "CRC"):
                            z.read(info)

    def test_logon_list_files_are_read_back_only_when_they_go(self):
        # Without d the logon list files stay, so only the day logs need their archive.
        names = [b"01%02d26.LOG" % day for day in range(1, 5)]
        self.python_archiver('[(name, data)] if name.endswith(".LOG") else []')
        result, before = self.run_on_four_days(names, options="-lz")
        self.assert_reports(result, REMOVED_LOGFILE % names[0] + REMOVED_LOGFILE % names[1], 2)
        self.assert_nothing_lost(before)
        self.assertEqual(self.files(), sorted(with_lol(names[2:]) + [b"010126.LOL", b"010226.LOL",
                                                                    b"JANLOG.ZIP"]))

    def test_logon_list_files_are_named_as_on_the_disk_and_need_not_be_there(self):
        # The board's lower-case names. A day on which nobody logged on has no logon list file
        # and only its day log's line; one that is a symbolic link is never deleted.
        names = [b"01%02d26.log" % day for day in range(1, 5)]
        self.make_logs(names)
        os.unlink(os.path.join(self.logs, b"010226.lol"))
        os.unlink(os.path.join(self.logs, b"010326.lol"))
        os.symlink(b"010426.lol", os.path.join(self.logs, b"010326.lol"))
        result = self.run_z("-dlz", "logs", "1")
        reports = (pruning([b"010126.log"]) + REMOVED_LOGFILE % b"010226.log"
                   + REMOVED_LOGFILE % b"010326.log"
                   + LOGON_LIST_NOT_REMOVED % (b"010326.log", b"lol", LEFT_NOT_PLAIN_FILE))
        self.assert_run(result, 2, reports, 3, 1, months={1})
        self.assertEqual(self.files(), [b".JANLOG.ZIP.lock", b"010326.lol", b"010426.log",
                                        b"010426.lol", b"JANLOG.ZIP"])

    def test_a_logon_list_file_in_another_case_is_its_day_log_s_when_it_is_no_other_s(self):
        # The first day log is due. None of the logon list file's name as its case makes it: one
        # name that differs only in case is its own, unless another day log's case makes that name.
        cases = [("upper case", [b"120126.log", b"120226.log"], [b"120126.LOL"], b"LOL"),
                 ("lower case", [b"120126.LOG", b"120226.LOG"], [b"120126.lol"], b"lol"),
                 ("mixed case", [b"120126.log", b"120226.log"], [b"120126.Lol"], b"Lol"),
                 ("two of them", [b"120126.log", b"120226.log"], [b"120126.LOL", b"120126.Lol"],
                  None),
                 ("another day log's", [b"120126.Log", b"120126.log"], [b"120126.lol"], None)]
        for what, day_logs, lols, extension in cases:
            for options in ("-dl", "-dlz", "-dn"):
                with self.subTest(what=what, options=options):
                    shutil.rmtree(self.logs)
                    os.mkdir(self.logs)
                    if self.has_activity_log():
                        os.unlink(os.path.join(self.cwd, b"TEVRASK.LOG"))
                    self.make_logs(day_logs, with_lol=False)
                    for name in lols:
                        self.write(name, b"logons " + name + b"\r\n")
                    before = self.files()
                    result = self.run_z(options, "logs", "1")
                    due = day_logs[0]
                    gone = [due] + ([due[:-3] + extension] if extension else [])
                    if options == "-dn":
                        self.assertEqual(result.status, 0, result.console)
                        lines = WOULD_REMOVE_LOGFILE % due
                        if extension:
                            lines += WOULD_REMOVE_LOGON_LIST % (due, extension)
                        self.assert_console(result, BANNER + INVENTORY + lines
                                            + would_summary(1, 1))
                        self.assertEqual(self.files(), before)
                        continue
                    reports = REMOVED_LOGFILE % due
                    if extension:
                        reports += REMOVED_LOGON_LIST % (due, extension)
                    zipped = "z" in options
                    self.assert_run(result, 0, reports, 1, 1, months={12} if zipped else None)
                    left = [name for name in before if name not in gone]
                    if zipped:
                        left += [b".DECLOG.ZIP.lock", b"DECLOG.ZIP"]
                    self.assertEqual(self.files(), sorted(left))

    def test_entries_are_found_as_other_archivers_name_them(self):
        # The board writes lower-case names; PKZIP on the PC stored them in capitals, zip without
        # -j keeps the directory. One entry that gives the bytes back is enough.
        names = [b"01%02d26.log" % day for day in range(1, 5)]
        found = {
            "in capitals": "[(name.upper(), data)]",
            "with the directory": '[("logs/" + name, data)]',
            "with the directory, in capitals": '[("LOGS/" + name.upper(), data)]',
            "after a damaged one": '[("logs/" + name, b"damaged"), (name.upper(), data)]',
            "after one of its size with other bytes":
                '[("logs/" + name, bytes([data[0] ^ 1]) + data[1:]), (name.upper(), data)]',
        }
        not_found = {
            "under another name": '[("x" + name, data)]',
            "as a directory of that name": '[(name + "/", b""), ("old/" + name + ".bak", data)]',
        }
        for naming, entries in {**found, **not_found}.items():
            with self.subTest(naming=naming):
                self.python_archiver(entries)
                result, before = self.run_on_four_days(names)
                if naming in found:
                    self.assert_reports(result, pruning(names[:2]), 2)
                    self.assertEqual(self.files(), with_lol(names[2:]) + [b"JANLOG.ZIP"])
                else:
                    self.assert_reports(result, first_two_not_intact(names, KEPT_NO_ENTRY), 0)
                    self.assertEqual(day_files(self.snapshot()), before)

    def test_only_a_plain_file_s_entry_gives_it_back(self):
        # The file's bytes in an entry that says it is a symbolic link, which unzip and 7-Zip
        # restore as a link that points nowhere, a directory or a FIFO, by its Unix mode or its DOS
        # attributes.
        names = [b"01%02d26.LOG" % day for day in range(1, 5)]
        special = {
            "a symbolic link, as zip -y stores it": None,
            "a symbolic link": "[(made_on(3, 0o120777 << 16, name), data)]",
            "a directory": "[(made_on(3, 0o40755 << 16 | 0x10, name), data)]",
            "a FIFO": "[(made_on(3, 0o10644 << 16, name), data)]",
            "a directory, made on DOS": "[(made_on(0, 0x10, name), data)]",
            "a directory, made on Windows": "[(made_on(10, 0x30, name), data)]",
        }
        plain_files = {
            "a plain file, made on Unix": "[(made_on(3, 0o100644 << 16, name), data)]",
            "a plain file, made on DOS": "[(made_on(0, 0x21, name), data)]",
        }
        for entry, entries in {**special, **plain_files}.items():
            with self.subTest(entry=entry):
                if entries is None:
                    self.python_stand_in(ZIP_LINKS)
                else:
                    self.python_archiver(entries)
                result, before = self.run_on_four_days(names)
                if entry in plain_files:
                    self.assert_reports(result, pruning(names[:2]), 2)
                    self.assertEqual(self.files(), with_lol(names[2:]) + [b"JANLOG.ZIP"])
                else:
                    self.assert_reports(result, first_two_not_intact(names, KEPT_SPECIAL_ENTRY), 0)
                    self.assertEqual(day_files(self.snapshot()), before)
                with zipfile.ZipFile(os.fsdecode(self.archive(1))) as z:
                    self.assertEqual(z.read(os.fsdecode(names[0])), before[names[0]])

    def test_a_damaged_archived_copy_keeps_its_day_log_until_the_entry_goes(self):
        names = [b"01%02d26.LOG" % day for day in range(1, 5)]
        self.make_logs(names)
        self.assertEqual(self.run_z("-z", "logs", "65535", path=harness.SYSTEM_PATH).status, 0)
        archive = self.archive(1)
        damage_entry(archive, "010126.LOG")
        self.assertNotEqual(subprocess.run(["unzip", "-tqq", archive],
                                           capture_output=True).returncode, 0)
        before = self.snapshot()

        # pkzip keeps the entry of an unchanged file, so the damage stays night after night.
        for night in range(2):
            result = self.run_z("-dlz", "logs", "2", path=harness.SYSTEM_PATH)
            reports = (NOT_INTACT % (names[0], b"JANLOG.ZIP")
                       + (pruning(names[1:2]) if night == 0 else b""))
            self.assertEqual(result.status, 2, result.console)
            self.assert_console(result, BANNER + INVENTORY + month_reports({1}) + reports
                                + summary(1 - night, 3))
            self.assertEqual(read_bytes(os.path.join(self.logs, names[0])), before[names[0]])
        self.assertEqual(self.activity_log().count(as_log(NOT_INTACT % (b"010126.LOG",
                                                                        b"JANLOG.ZIP"))), 2)

        # With the damaged entry removed, the next night archives the day log again.
        subprocess.run(["zip", "-qd", archive, "010126.LOG"], check=True)
        result = self.run_z("-dz", "logs", "2", path=harness.SYSTEM_PATH)
        self.assertEqual(result.status, 0, result.console)
        self.assert_console(result, BANNER + INVENTORY + month_reports({1})
                            + pruning(names[:1]) + summary(1, 2))
        self.assert_nothing_lost(day_files(before))


class our_archives_read_back(both_systems.read_back, archive_case):
    """The read-back of the archives of our own pkzip, changed between two nights, as on Windows."""

    def run_archiving(self, *args):
        return self.run_z(*args, path=harness.SYSTEM_PATH)


class kept_with_a_reason(both_systems.verdicts, archive_case):
    """The reasons of the read-back, as on Windows, with an archiver that writes nothing."""

    def run_idle_archiving(self, *args):
        self.stand_in()
        return self.run_z(*args)


class peer_archives(archive_case):
    """Archives that other archivers made are updated, their old entries kept as they are."""

    def test_the_nightly_run_updates_an_archive_of_another_archiver(self):
        names = [b"01%02d26.LOG" % day for day in range(1, 5)]
        for archiver in PEER_ARCHIVERS:
            with self.subTest(archiver=archiver):
                for name in os.listdir(self.logs):
                    os.unlink(os.path.join(self.logs, name))
                # The first day's files, and a note since deleted, are in the archive already.
                self.make_logs(names)
                self.write(b"01notes.txt", b"a note of the first day\r\n")
                peer_archive(self.logs, archiver, [b"010126.LOG", b"010126.LOL", b"01notes.txt"])
                before = self.snapshot()
                os.unlink(os.path.join(self.logs, b"01notes.txt"))
                old = raw_entries(self.archive(1))

                result = self.run_z("-dz", "logs", "1", path=harness.SYSTEM_PATH)
                self.assertEqual(result.status, 0, result.console)
                self.assert_console(result, BANNER + INVENTORY + month_reports({1})
                                    + pruning(names[:3]) + summary(3, 1))
                tested = subprocess.run(["unzip", "-tq", self.archive(1)], capture_output=True)
                self.assertEqual(tested.returncode, 0, tested.stdout + tested.stderr)
                with zipfile.ZipFile(os.fsdecode(self.archive(1))) as z:
                    self.assertEqual({os.fsencode(n): z.read(n) for n in z.namelist()},
                                     {name: before[name] for name in with_lol(names)
                                      + [b"01notes.txt"]})
                now = raw_entries(self.archive(1))
                self.assertEqual({name: now[name] for name in old}, old)
                self.assert_nothing_lost(day_files(before))
                self.assertEqual(self.files(),
                                 [b".JANLOG.ZIP.lock"] + with_lol(names[3:]) + [b"JANLOG.ZIP"])


class failed_archives(archive_case):
    def assert_month_not_updated(self, result, before, archiver_says=b"", reported=b""):
        """March, the only month with files, was not updated, after `archiver_says` (what the
        archiver wrote, on the console only) and `reported` (tevrask's own word of why, on the
        console and in the activity log); the night went on to the end and kept March's due day
        log, 030125.LOG, with its logon list file, as one that its archive does not give back."""
        error = ZIPFILE_NOT_UPDATED % b"MARLOG.ZIP"
        kept = KEPT_NOT_UPDATED % (b"030125.LOG", b"MARLOG.ZIP")
        self.assertEqual((result.status, result.stdout), (2, b""), result.console)
        self.assert_console(result, BANNER + INVENTORY + 2 * (ZIPPING + ERASER) + ZIPPING
                            + archiver_says + reported + error + 9 * (ZIPPING + ERASER) + kept
                            + summary(0, 2))
        self.assertEqual(self.files(), before)
        self.assertTrue(self.activity_log().endswith(LOG_BANNER + as_log(reported + error + kept)
                                                     + log_summary(0, 2)), self.activity_log())

    def test_a_month_whose_archiver_fails_or_is_killed_keeps_its_files_and_the_night_goes_on(self):
        # The archiver fails for March alone: April is archived and pruned all the same.
        days = [b"030125.LOG", b"030225.LOG", b"040125.LOG", b"040225.LOG", b"040325.LOG"]
        for then in ("exit 3", "kill -9 $$", "kill -TERM $$"):
            with self.subTest(archiver=then):
                shutil.rmtree(self.logs)
                os.mkdir(self.logs)
                self.make_logs(days)
                before = self.snapshot()
                self.stand_in('case "$2" in */MARLOG.ZIP) %s; esac\n%s' % (then, exec_our_pkzip()))
                result = self.run_z("-dlz", "logs", "1")
                error = ZIPFILE_NOT_UPDATED % b"MARLOG.ZIP"
                kept = (KEPT_NOT_UPDATED % (b"030125.LOG", b"MARLOG.ZIP")
                        + KEPT_NOT_UPDATED % (b"030225.LOG", b"MARLOG.ZIP"))
                archiving = (2 * (ZIPPING + ERASER) + ZIPPING + error + ZIPPING
                             + ZIPFILE_UPDATED % b"APRLOG.ZIP" + 8 * (ZIPPING + ERASER))
                self.assertEqual((result.status, result.stdout), (2, b""), result.console)
                self.assert_console(result, BANNER + INVENTORY + archiving + kept
                                    + pruning(days[2:4]) + summary(2, 3))
                self.assertTrue(self.activity_log().endswith(
                    LOG_BANNER + as_log(error + ZIPFILE_UPDATED % b"APRLOG.ZIP" + kept
                                        + pruning(days[2:4])) + log_summary(2, 3)))
                self.assert_nothing_lost(before)
                self.assertEqual(self.files(), [b".APRLOG.ZIP.lock"] + with_lol(days[:2])
                                 + with_lol(days[4:]) + [b"APRLOG.ZIP"])
        self.assertEqual(len(self.recorded_calls()), 6)

    def test_an_archive_whose_owner_may_not_read_a_day_log_is_not_updated(self):
        # The board's user owns the log directory and an empty January archive; root runs the
        # job, and a day log of root's is one that the board's user may not read.
        nobody = pwd.getpwnam("nobody")
        self.make_logs([b"010126.LOG"], with_lol=False)
        os.chmod(os.path.join(self.logs, b"010126.LOG"), 0o600)
        self.write(b"JANLOG.ZIP", b"")
        for path in (self.logs, self.archive(1)):
            os.chown(path, nobody.pw_uid, nobody.pw_gid)
        os.chmod(self.archive(1), 0o600)
        before = self.snapshot()
        result = self.run_z("-lz", "logs", "5", path=harness.SYSTEM_PATH)
        said = MEMBER_UNREADABLE_TO_OWNER % (b"logs/JANLOG.ZIP", b"logs/010126.LOG")
        error = ZIPFILE_NOT_UPDATED % b"JANLOG.ZIP"
        self.assertEqual((result.status, result.stdout), (2, b""))
        self.assert_console(result, BANNER + INVENTORY + ZIPPING + said + error
                            + 11 * (ZIPPING + ERASER) + summary(0, 1))
        self.assertEqual(self.activity_log(), LOG_BANNER + as_log(error) + log_summary(0, 1))
        self.assertEqual(self.snapshot(), {**before, b".JANLOG.ZIP.lock": b""})
        st = os.stat(self.archive(1))
        self.assertEqual((st.st_uid, stat.S_IMODE(st.st_mode)), (nobody.pw_uid, 0o600))

    def test_a_quiet_run_shows_the_archiver_s_lines_and_its_own_errors_only(self):
        self.make_logs([b"030125.LOG", b"030225.LOG", b"040125.LOG"])
        before = self.files()
        self.stand_in("echo 'pkzip: the disk is full' >&2; exit 3")
        result = self.run_z("-dlzq", "logs", "1")
        said = b"pkzip: the disk is full\n"
        errors = ZIPFILE_NOT_UPDATED % b"MARLOG.ZIP", ZIPFILE_NOT_UPDATED % b"APRLOG.ZIP"
        kept = (KEPT_NOT_UPDATED % (b"030125.LOG", b"MARLOG.ZIP")
                + KEPT_NOT_UPDATED % (b"030225.LOG", b"MARLOG.ZIP"))
        self.assertEqual(result.status, 2)
        self.assertEqual(result.stdout, b"")
        self.assert_console(result, said + errors[0] + said + errors[1] + kept)
        self.assertEqual(self.files(), before)
        self.assertEqual(self.activity_log(),
                         LOG_BANNER + as_log(errors[0] + errors[1] + kept) + log_summary(0, 3))

    def test_an_archiver_that_cannot_be_found_is_said_once_and_the_night_goes_on(self):
        # tevrask alone in a directory, with no pkzip on PATH and one in the current directory
        # and in a relative PATH entry: neither of those may run.
        alone = os.path.join(self.cwd, b"alone")
        os.mkdir(alone)
        shutil.copy(harness.TEVRASK, alone)
        self.stand_in()
        shutil.copy(os.path.join(self.bin, b"pkzip"), self.cwd)
        self.make_logs([b"030125.LOG", b"030225.LOG", b"040125.LOG"])
        before = self.files()
        result = self.run_tevrask(b"-dlz", b"logs", b"1", program=os.path.join(alone, b"tevrask"),
                                  env={"PATH": "bin:.::" + harness.SYSTEM_PATH, "LC_ALL": "C"})
        reported = (PKZIP_NOT_FOUND + ZIPFILE_NOT_UPDATED % b"MARLOG.ZIP", ZIPFILE_NOT_UPDATED
                    % b"APRLOG.ZIP")
        kept = (KEPT_NOT_UPDATED % (b"030125.LOG", b"MARLOG.ZIP")
                + KEPT_NOT_UPDATED % (b"030225.LOG", b"MARLOG.ZIP"))
        self.assertEqual((result.status, result.stdout), (2, b""), result.console)
        self.assert_console(result, BANNER + INVENTORY + 2 * (ZIPPING + ERASER) + ZIPPING
                            + reported[0] + ZIPPING + reported[1] + 8 * (ZIPPING + ERASER) + kept
                            + summary(0, 3))
        self.assertEqual(self.activity_log(), LOG_BANNER + as_log(reported[0] + reported[1] + kept)
                         + log_summary(0, 3))
        self.assertEqual(self.files(), before)
        self.assertEqual(self.recorded_calls(), [])

    @harness.native_only("under qemu-user a start of pkzip that fails reaches tevrask as the "
                         "child's exit status: qemu runs the spawn's child as a plain fork")
    def test_an_archiver_that_cannot_be_started_says_why(self):
        # Each pkzip on PATH is an executable file, so the lookup takes it, and none can be run.
        script = os.path.join(self.bin, b"pkzip")
        args = ("-dlz", "logs", "1")

        def started():
            return self.run_z(*args)

        def started_while_open_for_writing():
            with open(script, "r+b"):
                return self.run_z(*args)

        def started_without_the_null_device():
            # The child's own set-up fails: its standard output cannot be opened.
            env = {"PATH": os.fsdecode(self.bin) + ":" + harness.SYSTEM_PATH, "LC_ALL": "C",
                   **harness.TRACED}
            return self.run_tevrask("-f", "-o", "/dev/null", "-P", "/dev/null",
                                    "-e", "trace=openat", "-e", "inject=openat:error=EMFILE",
                                    harness.TEVRASK, *args, program="strace", env=env)

        missing_interpreter = b"#!/nonexistent/sh\n"
        no_program = bytes(range(256))  # neither "#!" nor a format that the system runs
        cases = [(missing_interpreter, started, b"No such file or directory"),
                 (no_program, started, b"Exec format error"),
                 (missing_interpreter, started_while_open_for_writing, b"Text file busy"),
                 (missing_interpreter, started_without_the_null_device, b"Too many open files")]
        self.make_logs([b"030125.LOG", b"030225.LOG"])
        before = self.files()
        for content, run, reason in cases:
            with self.subTest(reason=reason):
                with open(script, "wb") as f:
                    f.write(content)
                os.chmod(script, 0o755)
                self.assert_month_not_updated(
                    run(), before, reported=PKZIP_NOT_RUN % reason)

    def test_an_archive_that_cannot_be_read_is_left_alone(self):
        self.make_logs([b"030125.LOG", b"030225.LOG"])
        self.write(b"MARLOG.ZIP", b"not a zip archive at all")
        # pkzip's lock file is all that it leaves.
        before = sorted(self.files() + [b".MARLOG.ZIP.lock"])
        result = self.run_z("-dlz", "logs", "1", path=harness.SYSTEM_PATH)
        self.assert_month_not_updated(
            result, before, NOT_A_ZIP_ARCHIVE % (b"logs/MARLOG.ZIP", b"Not a zip archive"))
        self.assertEqual(read_bytes(self.archive(3)), b"not a zip archive at all")


    def test_an_archive_name_that_is_a_symbolic_link_is_not_updated(self):
        self.make_logs([b"030125.LOG", b"030225.LOG"])
        os.symlink(b"../nowhere.zip", self.archive(3))
        before = self.files()
        result = self.run_z("-dlz", "logs", "1", path=harness.SYSTEM_PATH)
        self.assert_month_not_updated(
            result, before, SYMBOLIC_LINK % b"logs/MARLOG.ZIP")
        self.assertEqual(os.readlink(self.archive(3)), b"../nowhere.zip")

    def test_an_empty_file_at_an_archive_name_is_an_empty_archive(self):
        # An empty MARLOG.ZIP, as a run killed by an older archiver could leave, blocks no night.
        self.make_logs([b"030125.LOG", b"030225.LOG"])
        self.write(b"MARLOG.ZIP", b"")
        contents = {name: data for name, data in self.snapshot().items()
                    if name.endswith((b".LOG", b".LOL"))}
        result = self.run_z("-dlz", "logs", "1", path=harness.SYSTEM_PATH)
        self.assertEqual(result.status, 0, result.console)
        self.assert_console(result, BANNER + INVENTORY + month_reports({3})
                            + pruning([b"030125.LOG"]) + summary(1, 1))
        self.assertEqual(self.files(), [b".MARLOG.ZIP.lock", b"030225.LOG", b"030225.LOL",
                                        b"MARLOG.ZIP"])
        # Nothing is lost: the deleted day log and its logon list file are in the archive.
        self.assert_nothing_lost(contents)
        with zipfile.ZipFile(os.fsdecode(self.archive(3))) as z:
            self.assertEqual({os.fsencode(n): z.read(n) for n in z.namelist()}, contents)

    def test_an_archive_with_data_before_it_is_not_updated(self):
        # A self-extractor's program before the archive, its offsets made to count from the
        # file's start by zip -A, as a sysop's SFX archive has them.
        self.make_logs([b"030125.LOG", b"030225.LOG"])
        subprocess.run(["zip", "-q", "-9", "stubbed.zip", "030125.LOG"], cwd=self.logs, check=True)
        self.write(b"MARLOG.ZIP", b"MZ a self-extractor's program\r\n" * 64
                   + read_bytes(os.path.join(self.logs, b"stubbed.zip")))
        os.unlink(os.path.join(self.logs, b"stubbed.zip"))
        subprocess.run(["zip", "-qA", "MARLOG.ZIP"], cwd=self.logs, check=True)
        archive = read_bytes(self.archive(3))
        before = sorted(self.files() + [b".MARLOG.ZIP.lock"])
        result = self.run_z("-dlz", "logs", "1", path=harness.SYSTEM_PATH)
        self.assert_month_not_updated(
            result, before, DATA_BEFORE_ARCHIVE % b"logs/MARLOG.ZIP")
        self.assertEqual(read_bytes(self.archive(3)), archive)


class what_cannot_be_read(archive_case):
    """A file that the run cannot read, or an archive, keeps what it concerns, and the night goes
    on with the rest."""

    @unittest.skipUnless(os.geteuid() == 0, "only root can run tevrask as the board's user")
    def test_a_file_that_the_board_s_user_cannot_read_fails_its_month_alone(self):
        # The board's user (nobody) runs the night on its own log directory, archived on an
        # earlier night. Root has since put there a file of its own that nobody may read: a
        # stray file of January's, which pkzip cannot read, or January's first day log or its logon
        # list file, restored with its mode, which pkzip takes as unchanged and does not read, and
        # the read-back cannot read.
        nobody = pwd.getpwnam("nobody")
        as_nobody = dict(user=nobody.pw_uid, group=nobody.pw_gid, extra_groups=[])
        os.chmod(self.cwd, 0o755)
        tevrask, _ = harness.copied_for_another_user(os.path.join(self.cwd, b"programs"),
                                                     harness.TEVRASK, our_pkzip())
        days = DECEMBER[-3:] + JANUARY[:3]
        cases = {
            b"01notes.txt": (MEMBER_LEFT_OUT, None, b""),
            JANUARY[0]: (MEMBER_UNREADABLE_TO_OWNER, JANUARY[0],
                         KEPT_UNREADABLE % (JANUARY[0], b"Permission denied")),
            lol(JANUARY[0]): (MEMBER_UNREADABLE_TO_OWNER, JANUARY[0],
                              KEPT_LOGON_LIST_UNREADABLE % (JANUARY[0], b"Permission denied")),
        }
        for unreadable, (left_out, kept_day, kept) in cases.items():
            with self.subTest(unreadable=unreadable):
                self.fresh_logs(days)
                for path in [self.cwd, self.logs, *(os.path.join(self.logs, name)
                                                     for name in self.files())]:
                    os.chown(path, nobody.pw_uid, nobody.pw_gid)
                env = {"PATH": harness.SYSTEM_PATH, "LC_ALL": "C"}
                first = self.run_tevrask("-z", "logs", "65535", program=tevrask, env=env,
                                         **as_nobody)
                self.assertEqual(first.status, 0, first.console)
                path = os.path.join(self.logs, unreadable)
                if not os.path.exists(path):
                    self.write(unreadable, b"the sysop's notes\n")
                os.chown(path, 0, 0)
                os.chmod(path, 0o600)
                before = self.snapshot()

                result = self.run_tevrask("-dlz", "logs", "2", program=tevrask, env=env,
                                          **as_nobody)
                # pkzip leaves the file out and writes the rest of January: that month was not
                # updated, and the night goes on.
                member = b"logs/" + unreadable
                said = (left_out % (b"logs/JANLOG.ZIP", member, b"Permission denied")
                        if left_out == MEMBER_LEFT_OUT
                        else left_out % (b"logs/JANLOG.ZIP", member))
                january = ZIPFILE_NOT_UPDATED % b"JANLOG.ZIP"
                head = plain(BANNER + INVENTORY + ZIPPING + said)
                tail = plain(january + 10 * (ZIPPING + ERASER) + ZIPPING
                             + ZIPFILE_UPDATED % b"DECLOG.ZIP")
                due = days[:4]
                gone = [day for day in due if day != kept_day]
                reports = b"".join(kept if day == kept_day else b"".join(removed_report(day))
                                   for day in due)
                self.assertEqual((result.status, result.stdout), (2, b""), result.console)
                self.assertEqual(result.console, head + tail + plain(
                    reports + summary(len(gone), 6 - len(gone))))
                self.assertEqual(self.activity_log(),
                                 LOG_BANNER + as_log(january + ZIPFILE_UPDATED % b"DECLOG.ZIP"
                                                     + reports)
                                 + log_summary(len(gone), 6 - len(gone)))
                self.assert_nothing_lost(day_files(before))
                self.assertEqual(set(self.files()), set(before) - set(with_lol(gone)))

    def test_an_archive_that_cannot_be_opened_keeps_its_files(self):
        # The archive was written on an earlier night, and the night's archiver writes nothing.
        # With file descriptors so few that the run reaches its end only just, the day log is
        # opened and its archive cannot be.
        self.make_logs(JANUARY[:4])
        self.assertEqual(self.run_z("-z", "logs", "65535", path=harness.SYSTEM_PATH).status, 0)
        os.symlink("/bin/true", os.path.join(self.bin, b"pkzip"))
        fixture = os.path.join(self.cwd, b"fixture")
        shutil.copytree(self.logs, fixture, symlinks=True)
        env = {"PATH": os.fsdecode(self.bin) + ":" + harness.SYSTEM_PATH, "LC_ALL": "C"}
        for most in range(3, 64):
            self.fresh_logs([])
            os.rmdir(self.logs)
            shutil.copytree(fixture, self.logs, symlinks=True)
            result = self.run_tevrask("-c", 'ulimit -n %d && exec "$0" "$@"' % most,
                                      harness.TEVRASK, "-dlz", "logs", "1", program="/bin/sh",
                                      env=env)
            if words(REMOVED_NO_DAYS).strip() in result.console:
                break
        reports = b"".join(KEPT_ARCHIVE_UNREADABLE % (day, b"JANLOG.ZIP", b"Too many open files")
                           for day in JANUARY[:3])
        self.assert_run(result, 2, reports, 0, 4, months={1})
        self.assertEqual(self.snapshot(), self.snapshot(fixture))


# 2040-06-01 00:00:00 UTC, later than the last second that a 32-bit time_t holds.
AFTER_2038 = 2222208000


class times_after_2038(archive_case):
    """A day log dated after January 2038 goes as any other where the programs' time_t holds its
    time; where it does not (32 bits, on Debian 12's armhf) the system cannot look at it, and it
    stays, with everything of its month under z."""

    def make_late_logs(self):
        """Two day logs of January with their logon list files, the older dated after 2038;
        returns the log directory's snapshot."""
        self.make_logs(JANUARY[:2])
        os.utime(os.path.join(self.logs, JANUARY[0]), (AFTER_2038, AFTER_2038))
        return self.snapshot()

    def test_without_z_a_day_log_that_cannot_be_looked_at_stays(self):
        before = self.make_late_logs()
        result = self.run_tevrask("-dl", "logs", "1")
        if harness.TIME_BITS == 64:
            self.assert_run(result, 0, pruning(JANUARY[:1]), 1, 1)
            self.assertEqual(self.files(), with_lol(JANUARY[1:2]))
            return
        # As any file whose look fails: under d its logon list file goes all the same.
        reports = (LOGFILE_NOT_REMOVED % (b"010126.LOG", b"Value too large for defined data type")
                   + REMOVED_LOGON_LIST % (b"010126.LOG", b"LOL"))
        self.assert_run(result, 2, reports, 0, 2)
        self.assertEqual(self.snapshot(), {name: data for name, data in before.items()
                                           if name != b"010126.LOL"})

    def test_under_z_it_is_left_out_of_its_month_and_only_it_stays(self):
        before = self.make_late_logs()
        result = self.run_tevrask("-dlz", "logs", "1")
        if harness.TIME_BITS == 64:
            self.assert_run(result, 0, pruning(JANUARY[:1]), 1, 1, months={1})
            self.assert_nothing_lost(before)
            return
        # pkzip leaves it out and archives the rest of its month, and says that it left one out.
        said = MEMBER_LEFT_OUT % (b"logs/JANLOG.ZIP", b"logs/010126.LOG",
                                  b"Value too large for defined data type")
        error = ZIPFILE_NOT_UPDATED % b"JANLOG.ZIP"
        # The night goes on: the day log that the inventory could not look at stays, and its
        # logon list file, which the archive gives back, goes.
        reports = (LOGFILE_NOT_REMOVED % (b"010126.LOG", LEFT_NOT_LOOKED_AT)
                   + REMOVED_LOGON_LIST % (b"010126.LOG", b"LOL"))
        self.assertEqual(result.status, 2)
        self.assert_console(result, BANNER + INVENTORY + ZIPPING + said + error
                            + 11 * (ZIPPING + ERASER) + reports + summary(0, 2))
        self.assertEqual(self.activity_log(),
                         LOG_BANNER + as_log(error + reports) + log_summary(0, 2))
        after = self.snapshot()
        archive = after.pop(b"JANLOG.ZIP")
        self.assertEqual(after, {**{name: data for name, data in before.items()
                                    if name != b"010126.LOL"}, b".JANLOG.ZIP.lock": b""})
        with zipfile.ZipFile(io.BytesIO(archive)) as z:
            self.assertEqual({i.filename: z.read(i) for i in z.infolist()},
                             {name: before[name.encode()] for name in
                              ("010126.LOL", "010226.LOG", "010226.LOL")})


# A day log larger than a 32-bit file offset reaches (2 GiB): zeros, written sparse so that they
# take little disk and compress fast, between a line at its start and one at its end, which the
# archive must give back where they were.
LARGE_DAY_LOG = 2**31 + 2**20


@unittest.skipUnless(os.environ.get("CI") == "true",
                     "writes a day log of over 2 GiB: runs only with CI=true")
class day_logs_over_2_gib(archive_case):
    def test_a_day_log_over_2_gib_is_archived_read_back_and_deleted(self):
        free = os.statvfs(self.logs)
        room = free.f_bavail * free.f_frsize
        # A file system without sparse files takes it whole.
        if room < LARGE_DAY_LOG + (64 << 20):
            self.skipTest("a day log of %d bytes, and its archive, may need that much room on "
                          "the disk; %d bytes are free" % (LARGE_DAY_LOG, room))
        self.make_logs(JANUARY[:2])
        path = os.path.join(self.logs, JANUARY[0])
        tail = b"last line of 010126.LOG\r\n"
        with open(path, "r+b") as f:
            f.seek(LARGE_DAY_LOG - len(tail))
            f.write(tail)
        # Its second name, outside the log directory, keeps its bytes once the run has deleted
        # it from there.
        kept = os.path.join(self.cwd, b"010126.kept")
        os.link(path, kept)
        result = self.run_tevrask("-dlz", "logs", "1", timeout=1800)
        self.assert_run(result, 0, pruning(JANUARY[:1]), 1, 1, months={1})
        self.assertEqual(self.files(), sorted(with_lol(JANUARY[1:2]) + [b".JANLOG.ZIP.lock",
                                                                       b"JANLOG.ZIP"]))
        with zipfile.ZipFile(os.fsdecode(self.archive(1))) as z:
            self.assertEqual(sorted(z.namelist()), sorted(map(os.fsdecode, with_lol(JANUARY[:2]))))
            self.assertEqual(z.getinfo(os.fsdecode(JANUARY[0])).file_size, LARGE_DAY_LOG)
        # unzip checks the entry's CRC-32 as it gives the bytes, and cmp compares them all.
        compare = 'set -o pipefail; unzip -p "$1" "$2" | cmp - "$3"'
        compared = subprocess.run(["bash", "-c", compare, "bash", self.archive(1), JANUARY[0],
                                   kept], capture_output=True)
        self.assertEqual(compared.returncode, 0, compared.stdout + compared.stderr)

if __name__ == "__main__":
    harness.main("--tevrask")
