"""What the end-to-end tests share: the built programs, the bytes a run is expected to write, a
test case that runs tevrask in a temporary directory of its own, the same for option z with
stand-in archivers, and the main function of every test script."""

import argparse
import atexit
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile
import zlib

TEVRASK = None  # the built tevrask, an absolute path in bytes: set by main from --tevrask
PKZIP = None  # the built pkzip, an absolute path: set by main from --pkzip
given = argparse.Namespace()  # each option main read, by its name (given.man_dir for --man-dir)


def programs_without_pkzip():
    """A directory of links to the system's programs, every one but pkzip, made for this test
    run and removed at its end."""
    directory = tempfile.mkdtemp(prefix="tevrask-programs-")
    atexit.register(shutil.rmtree, directory, True)
    for system in ("/usr/bin", "/bin"):
        for name in os.listdir(system):
            link = os.path.join(directory, name)
            if name != "pkzip" and not os.path.lexists(link):
                os.symlink(os.path.join(system, name), link)
    return directory


# The PATH of the system's programs, in place of "/usr/bin:/bin": a pkzip installed on the machine
# is not on it, so that each test runs the archiver it means, its stand-in or ours beside tevrask.
SYSTEM_PATH = programs_without_pkzip()
# Unless a test says otherwise, tevrask runs with the system's programs, in the C locale.
ENVIRONMENT = {"PATH": SYSTEM_PATH, "LC_ALL": "C"}

# The version, as the build has it from the one place it is written: ctest gives it to each test.
VERSION = os.environ["TEVRASK_VERSION"]
# Whether the programs are the sanitizer build's (TEVRASK_SANITIZE), as ctest says for each test:
# the sanitizers reserve terabytes of address space, so a program limited to less cannot start.
release_build_only = unittest.skipIf(os.environ.get("TEVRASK_SANITIZED") == "1",
                                     "the sanitizers reserve more address space than the test's "
                                     "limit")
# The bits of the programs' time_t, as the build has them: 32 on Debian 12's armhf, where a file
# dated from 2038-01-19 03:14:08 UTC on cannot be looked at (EOVERFLOW); 64 everywhere else.
TIME_BITS = int(os.environ.get("TEVRASK_TIME_BITS", "64"))
# The qemu-user that runs the programs, when they are of another architecture (a cross build's,
# whose test registration names it): the kernel starts them through it, by its entry in
# binfmt_misc (tests/emulation.py).
EMULATOR = os.environ.get("TEVRASK_EMULATOR")


def native_only(reason):
    """Leaves the test or the class out where the programs are of another architecture, run under
    qemu-user, for `reason`: what it needs that emulation does not give."""
    return unittest.skipIf(EMULATOR is not None, reason)


# What the programs say, one entry for each line that a test expects, as the programs' tables in
# the code have them (src/report/lines.h, src/pkzip/messages.h): the tests take every line they
# expect from here. A value is a %s, a number a %d. tevrask's lines are in their form on a
# terminal, with the bells, backspaces and "\r\n" of their console form: plain() makes the
# console's form off a terminal of them, as_log() the activity log's; a line of standard output
# ends in "\n".

# The banner's parts, each in a colour of its own on a terminal.
BANNER_PARTS = [b"Tevrask v%s " % VERSION.encode(), b"\xf9 Jul 08 1994 \xf9 ", b"\r\n",
                b"For Use With Synchronet Bulletin Board Systems\r\n\n"]
BANNER = b"".join(BANNER_PARTS)


def status(text):
    """A status line as the console writes it: its text padded to the status line's width, and a
    carriage return to write the next one over it."""
    return text.ljust(20) + b"\r"


RETRIEVING = status(b"Retrieving filenames")
SORTING = status(b"Sorting filenames")
ZIPPING = status(b"Zipping logfiles")
WAITING = status(b"Another run: waiting")
ERASER = status(b"")


def usage(prefix=b"-", example=b"/sbbs/data/logs/"):
    """The usage text, with a system's option prefix and its path in the example."""
    return (b"usage: tevrask [%soptions] <path to log files> <number of logs to keep>\n\n"
            b"options:\n\n"
            b"d = delete corresponding .LOL file\n\n"
            b"l = enable log file output\n\n"
            b"z = PKZIP (must be in PATH or dir) log files\n\n"
            b"q = show only errors\n\n"
            b"n = show what would be done, change nothing\n\n"
            b"example:\n\n"
            b"tevrask %s 14\n\n") % (prefix, example)


UNKNOWN_OPTION = b"\aUnknown option\n"  # and the usage text after it
NO_DIRECTORY = b"File directory not specified\a\r\n"
NO_COUNT = b"Number of logs not specified\a\r\n"
HINT = b'Options begin with "-" on this system\n'
DIRECTORY_NOT_OPENED = b"Error opening log directory %s: %s\a\a\n"  # and the hint, if any
DIRECTORY_NOT_LOCKED = b"Error locking log directory %s: %s\a\a\n"
LOG_NOT_OPENED = b"Error opening/creating TEVRASK.LOG: %s\a\a\n"
# Why it refuses the activity log's name, where it does not give the system's reason.
LOG_REFUSED_LINK = b"a symbolic link of another user"
LOG_REFUSED_NOT_PLAIN = b"not a plain file"
LOG_REFUSED_SEVERAL_NAMES = b"a file of several names"
OUT_OF_MEMORY = b"Error allocating memory for filenames\a\a\n\n"
MEMORY_EXHAUSTED = b"Error allocating memory\a\a\n\n"
PKZIP_NOT_FOUND = b"pkzip not found on PATH or beside tevrask\a\a\r\n"
PKZIP_NOT_RUN = b"pkzip could not be run: %s\a\a\r\n"
ZIPFILE_NOT_UPDATED = b"Error updating %s zipfile\a\a\r\n"
ZIPFILE_UPDATED = b"Added/Updated %s zipfile\r\n"
DIRECTORY_REPLACED = b"Log directory replaced during the run\a\a\r\n"
DIRECTORY_NOT_READ = b"Error reading log directory %s: %s\a\a\r\n"
REMOVED_LOGFILE = b"Removed logfile %s\r\n"
LOGFILE_NOT_REMOVED = b"Error removing logfile %s: %s\a\a\r\n"
# A logon list file by its day log's name, its own extension drawn over the day log's.
REMOVED_LOGON_LIST = b"Removed logon list file %s\b\b\b%s\r\n"
LOGON_LIST_NOT_REMOVED = b"Error removing logon list file %s\b\b\b%s: %s\a\a\r\n"
# Why a file that was to go was left, where tevrask itself left it; otherwise the system's reason.
LEFT_READ_ONLY = b"it is read-only"
LEFT_NOT_PLAIN_FILE = b"there is no plain file of that name"
LEFT_NOT_LOOKED_AT = b"it could not be looked at before it was archived"
KEPT_CHANGED = b"Kept logfile %s: changed since it was archived\a\a\r\n"
KEPT_LOGON_LIST_CHANGED = b"Kept logfile %s: logon list file changed since it was archived\a\a\r\n"
KEPT_UNFLUSHED = b"Kept logfile %s: cannot flush %s: %s\a\a\r\n"
# The lines of a day log kept because its archive does not give it, or its logon list file, back.
NOT_INTACT = b"Kept logfile %s: not intact in %s\a\a\r\n"
LOL_NOT_INTACT = b"Kept logfile %s: logon list file not intact in %s\a\a\r\n"
KEPT_UNREADABLE = b"Kept logfile %s: cannot read it: %s\a\a\r\n"
KEPT_LOGON_LIST_UNREADABLE = b"Kept logfile %s: cannot read its logon list file: %s\a\a\r\n"
KEPT_NOT_UPDATED = b"Kept logfile %s: %s was not updated\a\a\r\n"
KEPT_NO_ENTRY = b"Kept logfile %s: no entry of it in %s\a\a\r\n"
KEPT_SPECIAL_ENTRY = b"Kept logfile %s: its entry in %s is not a plain file\a\a\r\n"
KEPT_OTHER_NAME = b"Kept logfile %s: its entry in %s names another file\a\a\r\n"
KEPT_ARCHIVE_UNREADABLE = b"Kept logfile %s: cannot read %s: %s\a\a\r\n"
KEPT_ENCRYPTED = b"Kept logfile %s: cannot read %s: its entry %s is encrypted\a\a\r\n"
KEPT_UNKNOWN_METHOD = (b"Kept logfile %s: cannot read %s: its entry %s uses a compression method "
                       b"that cannot be read\a\a\r\n")
REMOVED_NO_DAYS = b"\r\nRemoved 0 days of logs; kept %d\r\n"
REMOVED_DAYS = b"\r\nRemoved %d day(s) of logs; kept %d\r\n"
# What a dry run would do: its archiving, each due file, and its summary, with option z the line
# after it.
ZIPFILE_WOULD_BE_UPDATED = b"Would add/update %s zipfile\r\n"
WOULD_REMOVE_LOGFILE = b"Would remove logfile %s\r\n"
WOULD_KEEP_READ_ONLY_LOGFILE = b"Would not remove logfile %s: it is read-only\a\a\r\n"
WOULD_KEEP_UNDELETABLE_LOGFILE = b"Would not remove logfile %s: it cannot be deleted\a\a\r\n"
WOULD_REMOVE_LOGON_LIST = b"Would remove logon list file %s\b\b\b%s\r\n"
WOULD_KEEP_READ_ONLY_LOGON_LIST = b"Would not remove logon list file %s\b\b\b%s: it is read-only\a\a\r\n"
WOULD_KEEP_UNDELETABLE_LOGON_LIST = (b"Would not remove logon list file %s\b\b\b%s: it cannot be "
                                     b"deleted\a\a\r\n")
WOULD_REMOVE_NO_DAYS = b"\r\nWould remove 0 days of logs; keep %d\r\n"
WOULD_REMOVE_DAYS = b"\r\nWould remove %d day(s) of logs; keep %d\r\n"
EACH_GOES_ONCE_GIVEN_BACK = b"Each one goes only once its archive gives it back\r\n"
LOG_NOT_WRITTEN = b"Error writing TEVRASK.LOG: %s\a\a\r\n"

# pkzip's lines, each as it writes it.
PKZIP_UNKNOWN_OPTION = b"pkzip: unknown option %s\n"
PKZIP_TOO_FEW_ARGUMENTS = b"pkzip: an archive and at least one pattern are needed\n"
PKZIP_USAGE = b"usage: pkzip [-e[x|n|f|s|0]] archive.zip pattern...\n"
BAD_LOG_DIRECTORY_VARIABLE = b"pkzip: TEVRASK_LOG_DIRECTORY is not DEVICE:INODE: %s\n"
NOT_THE_LOG_DIRECTORY = b"pkzip: %s: not the log directory that tevrask opened\n"
NAME_NOT_MATCHED = b"pkzip: name not matched: %s\n"
NO_FILE_MATCHES = b"pkzip: no file matches%s\n"  # each pattern after a blank
ADDING = b"   adding: %s\n"
UPDATING = b" updating: %s\n"
UNCHANGED = b"unchanged: %s\n"
# The failures of an update, each naming the archive first.
ARCHIVE_FAILED = b"pkzip: %s: %s\n"  # for the system's reason, or libzip's
NAMES_A_DIRECTORY = b"pkzip: %s: names a directory, not an archive\n"
NOT_A_ZIP_ARCHIVE = b"pkzip: %s: cannot be read as a zip archive: %s\n"
DATA_BEFORE_ARCHIVE = b"pkzip: %s: has data before the archive, not replaced\n"
ENTRY_ENCRYPTED = b"pkzip: %s: %s: is encrypted, not replaced\n"
LOCAL_HEADER_UNREAD = b"pkzip: %s: %s: its local header cannot be read: %s, not replaced\n"
CANNOT_WRITE_IN = b"pkzip: %s: cannot write in %s: %s\n"
CANNOT_WRITE = b"pkzip: %s: cannot write: %s\n"
CANNOT_READ = b"pkzip: %s: cannot read %s: %s\n"
SYMBOLIC_LINK = b"pkzip: %s: is a symbolic link, not replaced\n"
READ_ONLY = b"pkzip: %s: is read-only, not replaced\n"
NOT_PLAIN_FILE = b"pkzip: %s: not a plain file\n"
LOCK_FILE_NOT_OPENED = b"pkzip: %s: cannot open its lock file %s: %s\n"
LOCK_FILE_NOT_A_FILE = b"pkzip: %s: its lock file %s is not a file\n"
MEMBER_UNREADABLE_TO_OWNER = b"pkzip: %s: %s may not be read by the archive's owner, left out\n"
MEMBER_LEFT_OUT = b"pkzip: %s: cannot read %s: %s, left out\n"
PKZIP_OUT_OF_MEMORY = b"pkzip: %s: not enough memory\n"


def words(line):
    """The words that begin `line`, an entry above, before its first value."""
    return line.split(b"%")[0]


def pattern(line, *values):
    """A regular expression (bytes) that matches `line`, an entry above, with values that match
    `values`, regular expressions, in order; without them, with any values, each a group."""
    own = re.split(rb"%[sd]", line)
    values = values or [rb"(.*?)" if conversion == b"%s" else rb"(\d+)"
                        for conversion in re.findall(rb"%[sd]", line)]
    return re.escape(own[0]) + b"".join(value + re.escape(text)
                                        for value, text in zip(values, own[1:]))


# tevrask's error lines: those that quiet shows, and that the journal files as errors.
ERROR_LINES = [UNKNOWN_OPTION, NO_DIRECTORY, NO_COUNT, DIRECTORY_NOT_OPENED, DIRECTORY_NOT_LOCKED,
               LOG_NOT_OPENED, OUT_OF_MEMORY, MEMORY_EXHAUSTED, PKZIP_NOT_FOUND, PKZIP_NOT_RUN, ZIPFILE_NOT_UPDATED,
               DIRECTORY_REPLACED, DIRECTORY_NOT_READ, LOGFILE_NOT_REMOVED, LOGON_LIST_NOT_REMOVED,
               KEPT_CHANGED, KEPT_LOGON_LIST_CHANGED, KEPT_UNFLUSHED, NOT_INTACT, LOL_NOT_INTACT,
               KEPT_UNREADABLE, KEPT_LOGON_LIST_UNREADABLE, KEPT_NOT_UPDATED, KEPT_NO_ENTRY,
               KEPT_SPECIAL_ENTRY, KEPT_OTHER_NAME, KEPT_ARCHIVE_UNREADABLE, KEPT_ENCRYPTED,
               KEPT_UNKNOWN_METHOD,
               LOG_NOT_WRITTEN, WOULD_KEEP_READ_ONLY_LOGFILE, WOULD_KEEP_UNDELETABLE_LOGFILE,
               WOULD_KEEP_READ_ONLY_LOGON_LIST, WOULD_KEEP_UNDELETABLE_LOGON_LIST]


def errors_said(console):
    """The error lines of tevrask's that `console`, in either form, says, by their first words."""
    return [line for line in ERROR_LINES if words(line).replace(b"\a", b"") in console]


BANNER_UTF8 = BANNER.replace(b"\xf9", "\u2219".encode())
INVENTORY = RETRIEVING + SORTING + ERASER
STATUS_LINES = [RETRIEVING, SORTING, ZIPPING, WAITING, ERASER]
USAGE = usage()
# Off a terminal, as every expectation here: standard output carries no bells.
UNKNOWN = UNKNOWN_OPTION.replace(b"\a", b"") + USAGE

MONTHS = [b"JAN", b"FEB", b"MAR", b"APR", b"MAY", b"JUN",
          b"JUL", b"AUG", b"SEP", b"OCT", b"NOV", b"DEC"]

# Twenty day logs across a year boundary: December 20 to 31, 2025, then January 1 to 8, 2026.
DECEMBER = [b"12%02d25.LOG" % day for day in range(20, 32)]
JANUARY = [b"01%02d26.LOG" % day for day in range(1, 9)]
TWENTY = DECEMBER + JANUARY

def lol(name):
    return name[:-1] + (b"l" if name[-1:].islower() else b"L")


def with_lol(names):
    return sorted(names + [lol(name) for name in names])


def removed_report(name):
    # The logon list file's extension, in its own case, drawn over the day log's.
    return REMOVED_LOGFILE % name, REMOVED_LOGON_LIST % (name, lol(name)[-3:])


def pruning(names):
    return b"".join(b"".join(removed_report(name)) for name in names)


def summary(removed, kept):
    if removed == 0:
        return REMOVED_NO_DAYS % kept
    return REMOVED_DAYS % (removed, kept)


def would_remove(names, lols=True):
    """A dry run's lines for the due day logs `names`, each said as one that would go, and with
    `lols` its logon list file too, by its extension as make_logs makes it."""
    lines = b""
    for name in names:
        lines += WOULD_REMOVE_LOGFILE % name
        if lols:
            lines += WOULD_REMOVE_LOGON_LIST % (name, lol(name)[-3:])
    return lines


def would_summary(removed, kept, archived=False):
    """A dry run's summary; with `archived`, under z, the line after it."""
    if removed == 0:
        return WOULD_REMOVE_NO_DAYS % kept
    return WOULD_REMOVE_DAYS % (removed, kept) + (EACH_GOES_ONCE_GIVEN_BACK if archived else b"")


def would_archive(months):
    """A dry run's lines of the archiving, when exactly these months (1 to 12) had files."""
    return b"".join(ZIPFILE_WOULD_BE_UPDATED % zipfile_name(month) for month in sorted(months))


def log_summary(removed, kept):
    """The summary as the activity log has it, with the empty line that ends the run's block."""
    return as_log(summary(removed, kept)) + b"\r\n"


def zipfile_name(month):
    return MONTHS[month - 1] + b"LOG.ZIP"


def month_reports(months_with_files):
    """The console bytes of the archiving stage when exactly these months (1 to 12) had files."""
    out = b""
    for month in range(1, 13):
        if month in months_with_files:
            out += ZIPPING + ZIPFILE_UPDATED % zipfile_name(month)
        else:
            out += ZIPPING + ERASER
    return out


def month_log(months_with_files):
    return b"".join(ZIPFILE_UPDATED % zipfile_name(month) for month in sorted(months_with_files))


def plain(console):
    """What the console writes off a terminal for the terminal-form bytes of the program's lines, as
    the tests expect them: status lines and bells left out, each "\\r\\n" a "\\n", a logon list
    file's extension over the day log's, the banner's dot in UTF-8. For names without control
    characters; the unit tables of dos::plain_form pin how a screen's line is carried out."""
    if console.startswith(BANNER):
        console = BANNER_UTF8 + console[len(BANNER):]
    for status_line in STATUS_LINES:
        console = console.replace(status_line, b"")
    console = console.replace(b"\a", b"").replace(b"\r\n", b"\n")
    return re.sub(rb"[^\n]{3}\x08{3}", b"", console)


def screen_lines(console):
    """The rows that the terminal-form console bytes `console` leave on a screen, as text, each
    without the blanks at its end."""
    return [line.rstrip() for line in plain(console).decode().split("\n")[:-1]]


def as_log(console):
    """The activity-log form of console lines: "\\n" stored as "\\r\\n", no bells."""
    return console.replace(b"\r\n", b"\n").replace(b"\a", b"").replace(b"\n", b"\r\n")


LOG_BANNER = as_log(BANNER)


def day_files(snapshot):
    """The day logs and logon list files of a snapshot of the log directory."""
    return {name: data for name, data in snapshot.items()
            if name[-4:].upper() in (b".LOG", b".LOL")}


# How other archivers make the archive of the files named after the archive's name: with data
# descriptors (-fd, or written to a pipe), zip64 (-fz), or in their own ways.
PEER_ARCHIVERS = {
    "zip -fd": 'zip -q -9 -fd JANLOG.ZIP "$@"',
    "zip to a pipe": 'zip -q -9 - "$@" > JANLOG.ZIP',
    "zip -fz": 'zip -q -9 -fz JANLOG.ZIP "$@"',
    "bsdtar": 'bsdtar --format zip -cf JANLOG.ZIP "$@"',
    "7-Zip": '7z a -bso0 -bsp0 JANLOG.ZIP "$@"',
}


def peer_archive(directory, archiver, names):
    """Makes JANLOG.ZIP in `directory` of the files `names` (bytes) with the peer `archiver`."""
    subprocess.run(["sh", "-c", PEER_ARCHIVERS[archiver], "sh", *names], cwd=directory,
                   check=True)


def seek_entry_data(f, info):
    """Seeks the open archive `f` to the compressed data of its entry `info`."""
    f.seek(info.header_offset + 26)
    name_length, extra_length = struct.unpack("<HH", f.read(4))
    f.seek(info.header_offset + 30 + name_length + extra_length)


def raw_entries(archive):
    """Name -> the compressed bytes, as stored, of every entry of the archive at `archive`."""
    with zipfile.ZipFile(os.fsdecode(archive)) as z, open(archive, "rb") as f:
        found = {}
        for info in z.infolist():
            seek_entry_data(f, info)
            found[info.filename] = f.read(info.compress_size)
        return found


def damage_entry(archive, name):
    """Flips a byte in the middle of the compressed data of the entry `name` (a str) of the
    archive at `archive`, its CRC-32 in the central directory left as it was."""
    with zipfile.ZipFile(os.fsdecode(archive)) as z:
        info = z.getinfo(name)
    with open(archive, "r+b") as f:
        seek_entry_data(f, info)
        f.seek(info.compress_size // 2, os.SEEK_CUR)
        byte = f.read(1)
        f.seek(-1, os.SEEK_CUR)
        f.write(bytes([byte[0] ^ 0x55]))


def extra_fields(extra):
    """(tag, data) of each field of an extra field, in order."""
    fields = []
    while len(extra) >= 4:
        tag, size = struct.unpack("<HH", extra[:4])
        fields.append((tag, extra[4:4 + size]))
        extra = extra[4 + size:]
    return fields


def ntfs_times(extra):
    """The (modification, access, creation) times of each NTFS field (0x000a) of an extra field,
    in order, in its units of 100 ns since 1601."""
    times = []
    for tag, body in extra_fields(extra):
        if tag == 0x000a:
            attributes = dict(extra_fields(body[4:]))
            times.append(struct.unpack("<QQQ", attributes[1]) if 1 in attributes else None)
    return times


def as_ntfs_time(ns):
    """A time in nanoseconds since 1970 in the NTFS field's units."""
    return ns // 100 + 116444736000000000
def replace_entries(archive, replacements):
    """Writes the archive at `archive` anew with Python's zipfile, each entry named in
    `replacements` (name -> bytes, names in bytes) holding those bytes instead, stored, with its
    name, time, attributes and extra fields; the other entries hold what they held."""
    with zipfile.ZipFile(os.fsdecode(archive)) as z:
        entries = [(info, z.read(info)) for info in z.infolist()]
    with zipfile.ZipFile(os.fsdecode(archive), "w") as z:
        for info, data in entries:
            replacement = replacements.get(os.fsencode(info.filename))
            if replacement is not None:
                info.compress_type = zipfile.ZIP_STORED
            z.writestr(info, data if replacement is None else replacement)


def rename_in_local_header(archive, name, other):
    """Writes `other` over the name `name` (bytes of the same length) in the local header of its
    entry in the archive at `archive`; the central directory keeps the entry's name."""
    assert len(other) == len(name)
    with zipfile.ZipFile(os.fsdecode(archive)) as z:
        info = z.getinfo(os.fsdecode(name))
    with open(archive, "r+b") as f:
        f.seek(info.header_offset + 30)
        assert f.read(len(name)) == name
        f.seek(info.header_offset + 30)
        f.write(other)


def same_crc32(data, changed_at=0, patched_at=None):
    """Other bytes of the length and CRC-32 of `data`: its byte at `changed_at` changed, and the
    four bytes at `patched_at` (by default the last four) set so that the CRC-32 comes out the
    same again, as CRC-32 is linear. A checksum is not the bytes: this is what tells them apart."""
    patched_at = len(data) - 4 if patched_at is None else patched_at
    assert len(data) >= 5 and not patched_at <= changed_at < patched_at + 4
    other = bytearray(data)
    other[changed_at] ^= 0x5A
    zeros = bytes(len(data))

    def effect(delta):
        # For bytes of one length, crc(a ^ b) = crc(a) ^ crc(b) ^ crc(zeros).
        return zlib.crc32(delta) ^ zlib.crc32(zeros)

    # The effect of each bit of the four patched bytes, to be combined into the one wanted.
    columns = []
    for bit in range(32):
        delta = bytearray(len(data))
        delta[patched_at + bit // 8] = 1 << (bit % 8)
        columns.append((effect(bytes(delta)), 1 << bit))
    wanted = zlib.crc32(bytes(other)) ^ zlib.crc32(data)
    choice = 0
    for row in range(32):  # Gaussian elimination over GF(2), a bit of the CRC at a time
        pivot = next(i for i in range(row, 32) if columns[i][0] >> row & 1)
        columns[row], columns[pivot] = columns[pivot], columns[row]
        for i in range(32):
            if i != row and columns[i][0] >> row & 1:
                columns[i] = (columns[i][0] ^ columns[row][0], columns[i][1] ^ columns[row][1])
    for row in range(32):
        if wanted >> row & 1:
            choice ^= columns[row][1]
    for i in range(4):
        other[patched_at + i] ^= choice >> (8 * i) & 0xFF
    assert bytes(other) != data and zlib.crc32(bytes(other)) == zlib.crc32(data)
    return bytes(other)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def our_pkzip():
    """Our archiver, which the build puts beside tevrask."""
    return os.path.join(os.path.dirname(TEVRASK), b"pkzip")


def copied_for_another_user(directory, *programs):
    """Copies of the built `programs` in `directory`, which is made when missing and opened to
    every user (mode 0755), for a run as another user, who may not reach the build: a clone may
    lie where only its owner may enter (in root's home, mode 0700). The directories above
    `directory`, the test's own, must be open to that user too. Returns the copies' paths."""
    os.makedirs(directory, exist_ok=True)
    os.chmod(directory, 0o755)
    return [shutil.copy(program, directory) for program in programs]


def exec_our_pkzip():
    """The shell line with which a stand-in archiver hands its arguments on to our pkzip."""
    return 'exec "%s" "$@"' % os.fsdecode(our_pkzip())


def failing(call, when, command, error="EIO"):
    """`command` run under strace, which makes its `when`th call of the system call `call` fail
    with `error` (counted in the process itself, not in its children); "N+" fails the Nth and
    every one after it."""
    return ["strace", "-o", "/dev/null", "-e", "trace=" + call,
            "-e", "inject=%s:error=%s:when=%s" % (call, error, when), *command]


# The environment that a program run under strace needs beside its own: the leak checker of a
# sanitizer build cannot work under ptrace.
TRACED = {"ASAN_OPTIONS": "detect_leaks=0"}


class run_result:
    def __init__(self, completed):
        self.status = completed.returncode
        self.stdout = completed.stdout
        self.console = completed.stderr


def run_bounded(command, time_limit, cwd, env):
    """Runs `command` in `cwd` with the environment `env`, in a session of its own, its standard
    input /dev/null and its standard output and standard error captured: the run_result, or None
    when it outlasted `time_limit` seconds, its whole process group (its archivers too) then
    killed, so that no program left running holds the pipes open."""
    run = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
    try:
        stdout, console = run.communicate(timeout=time_limit)
    except subprocess.TimeoutExpired:
        os.killpg(run.pid, signal.SIGKILL)
        run.communicate()
        return None
    return run_result(subprocess.CompletedProcess(run.args, run.returncode, stdout, console))


class tevrask_case(unittest.TestCase):
    # The system whose tevrask the case runs, as the cases of tests/both_systems.py ask for it:
    # the prefix of its options and its separator. The Windows cases have their own.
    prefix = "-"
    separator = "/"

    def stdout_text(self, text):
        """The bytes of standard output for `text`, whose lines end in "\\n"."""
        return text

    def run_program(self, *args, **options):
        """Runs this system's tevrask with `args`, as run_tevrask runs it."""
        return self.run_tevrask(*args, **options)

    def make_read_only(self, path):
        os.chmod(path, 0o444)

    def setUp(self):
        self.top = tempfile.TemporaryDirectory()
        self.cwd = os.fsencode(self.top.name)
        self.logs = os.path.join(self.cwd, b"logs")
        os.mkdir(self.logs)

    def tearDown(self):
        self.top.cleanup()

    def make_logs(self, names, with_lol=True):
        for name in names:
            self.write(name, b"day log " + name + b"\r\n")
            if with_lol:
                self.write(lol(name), b"logons " + name + b"\r\n")

    def fresh_logs(self, names):
        """The log directory made anew with the day logs `names` and their logon list files, and no
        activity log; returns its snapshot."""
        shutil.rmtree(self.logs)
        os.mkdir(self.logs)
        if self.has_activity_log():
            os.unlink(os.path.join(self.cwd, b"TEVRASK.LOG"))
        self.make_logs(names)
        return self.snapshot()

    def write(self, name, content):
        with open(os.path.join(self.logs, name), "wb") as f:
            f.write(content)

    def files(self, directory=None):
        return sorted(os.listdir(directory or self.logs))

    def run_tevrask(self, *args, env=ENVIRONMENT, program=None, cwd=None, wait=True, timeout=60,
                    **options):
        """Runs the built tevrask, or the copy `program`, with `args`, in the case's directory or
        `cwd`, with the environment `env`; its standard input is /dev/null and its standard
        output and console are captured unless `options` (any of subprocess.Popen's) say
        otherwise. Returns the run_result once the run has ended or, without `wait`, the Popen
        at once."""
        command = [program or TEVRASK, *args]
        options = {"stdin": subprocess.DEVNULL, "stdout": subprocess.PIPE,
                   "stderr": subprocess.PIPE, **options}
        if not wait:
            return subprocess.Popen(command, cwd=cwd or self.cwd, env=env, **options)
        return run_result(subprocess.run(command, cwd=cwd or self.cwd, env=env, timeout=timeout,
                                         **options))

    def assert_console(self, result, console):
        """The run's console, off a terminal, is the plain form of the terminal-form `console`."""
        self.assertEqual(result.console, plain(console))

    def assert_run(self, result, status, reports, removed, kept, months=None):
        """The run ended with `status`, and its console and activity log each said the banner,
        the archiving of the `months` (1 to 12) that had files when `months` is given, the
        console lines `reports` and the summary."""
        self.assertEqual(result.status, status, result.console)
        archiving = (b"", b"") if months is None else (month_reports(months), month_log(months))
        self.assert_console(result, BANNER + INVENTORY + archiving[0] + reports
                            + summary(removed, kept))
        self.assertEqual(self.activity_log(), LOG_BANNER + archiving[1] + as_log(reports)
                         + log_summary(removed, kept))

    def snapshot(self, directory=None):
        """Name -> bytes of every plain file in the log directory, hidden ones too."""
        directory = directory or self.logs
        found = {}
        for name in os.listdir(directory):
            path = os.path.join(directory, name)
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as f:
                    found[name] = f.read()
        return found

    def assert_nothing_lost(self, before, deleted=(), directory=None):
        """Every file of the snapshot `before` is still in the log directory as it was, or is one
        of the `deleted` ones that a run without archives was asked to delete, or is a day log or
        a logon list file that is byte for byte in its month's archive."""
        directory = directory or self.logs
        now = self.snapshot(directory)
        for name, data in before.items():
            if now.get(name) == data or (name in deleted and name not in now):
                continue
            self.assertRegex(name, rb"(?s)^(0[1-9]|1[0-2]).*\.(?i:LOG|LOL)$",
                             b"%s is gone, and was no day log" % name)
            archive = os.path.join(directory, MONTHS[int(name[:2]) - 1] + b"LOG.ZIP")
            self.assertTrue(os.path.exists(archive), b"%s is gone, and in no archive" % name)
            try:
                with zipfile.ZipFile(os.fsdecode(archive)) as z:
                    self.assertIn(os.fsdecode(name), z.namelist(),
                                  b"%s is gone, and in no archive" % name)
                    self.assertEqual(z.read(os.fsdecode(name)), data,
                                     b"%s is gone, and its archive holds another" % name)
            except (zipfile.BadZipFile, zlib.error) as error:
                self.fail("%s is gone, and its archive is damaged: %s" % (os.fsdecode(name), error))

    def activity_log(self):
        with open(os.path.join(self.cwd, b"TEVRASK.LOG"), "rb") as f:
            return f.read()

    def has_activity_log(self):
        return os.path.lexists(os.path.join(self.cwd, b"TEVRASK.LOG"))


class archive_case(tevrask_case):
    """A case for option z, with a bin/ directory for a stand-in archiver and calls/ for what it
    was called with."""

    def setUp(self):
        super().setUp()
        self.bin = os.path.join(self.cwd, b"bin")
        os.mkdir(self.bin)
        self.calls = os.path.join(self.cwd, b"calls")
        os.mkdir(self.calls)

    def stand_in(self, then="exit 0"):
        """Puts a pkzip on PATH that records its arguments, one call a file, then runs `then`."""
        script = os.path.join(self.bin, b"pkzip")
        with open(script, "wb") as f:
            f.write(b"#!/bin/sh\n"
                    b"n=$(ls '%s' | wc -l)\n"
                    b"printf '%%s\\0' \"$@\" > '%s'/$n\n"
                    b"%s\n" % (self.calls, self.calls, then.encode()))
        os.chmod(script, 0o755)

    def recorded_calls(self):
        calls = []
        for n in range(len(os.listdir(self.calls))):
            with open(os.path.join(self.calls, b"%d" % n), "rb") as f:
                calls.append(f.read().split(b"\0")[:-1])
        return calls

    def run_z(self, *args, path=None, extra_env=None):
        env = {"PATH": path or (os.fsdecode(self.bin) + ":" + SYSTEM_PATH), "LC_ALL": "C",
               **(extra_env or {})}
        return self.run_tevrask(*args, env=env, timeout=120)

    def archive(self, month, directory=None):
        return os.path.join(directory or self.logs, zipfile_name(month))

    def assert_archive_holds(self, path, names, directory=None):
        """The archive passes unzip -t and holds exactly these files, with their bytes."""
        tested = subprocess.run(["unzip", "-tq", path], capture_output=True)
        self.assertEqual(tested.returncode, 0, tested.stdout + tested.stderr)
        with zipfile.ZipFile(os.fsdecode(path)) as z:
            self.assertEqual(sorted(os.fsencode(n) for n in z.namelist()), sorted(names))
            for name in names:
                with open(os.path.join(directory or self.logs, name), "rb") as f:
                    self.assertEqual(z.read(os.fsdecode(name)), f.read(), name)


def sample_logs(directory, days=40):
    """Makes the sample log directory of tools/make-sample-logs, of `days` days, at `directory` (a
    str), with the source tree's tool (--source-dir); returns its day logs' names, oldest first,
    and name -> bytes of its files."""
    subprocess.run([sys.executable, os.path.join(given.source_dir, "tools", "make-sample-logs"),
                    directory, str(days)], check=True)
    contents = {name: read_bytes(os.path.join(directory, name)) for name in os.listdir(directory)}
    # MMDDYY.log, all of this century: by the year, then by the name.
    day_logs = sorted((name for name in contents if name.endswith(".log")),
                      key=lambda name: (name[4:6], name))
    return day_logs, contents


def built_deb(build_dir, architecture):
    """The path of the tevrask package of `architecture`, tevrask_VERSION_ARCHITECTURE.deb, that the
    package test (tests/package_test.py) builds with tools/package into the package/ directory of
    BUILD_DIR: the tests that install the package take this one build of it."""
    return os.path.join(build_dir, "package", f"tevrask_{VERSION}_{architecture}.deb")


def not_startable(programs):
    """Why the first of the built `programs` (None where a test script has none) that this machine
    cannot start cannot be started: under emulation the kernel needs qemu's entry in binfmt_misc.
    None when every one starts."""
    for program in programs:
        if EMULATOR is None or program is None:
            continue
        try:
            subprocess.run([program, "-?"], capture_output=True, timeout=60)
        except OSError as error:
            return (f"{os.fsdecode(program)} cannot be started here ({error.strerror}): the kernel "
                    f"starts it through {EMULATOR} only with its entry in binfmt_misc, which the "
                    "test registration makes as root under CI=true")
    return None


def main(*options, skip=None):
    """Runs the calling script's tests once each of `options` is read from the command line, as
    the test registration passes them: --tevrask and --pkzip, the built programs, into TEVRASK
    and PKZIP, and every one into `given`. The rest of the command line is unittest's: test names
    (class or class.test_name), -k PATTERN, -f ... With `skip`, the reason the tests cannot run
    here, says so instead and exits with status 77, which the registration counts as skipped."""
    global TEVRASK, PKZIP
    parser = argparse.ArgumentParser()
    for option in options:
        parser.add_argument(option, required=True)
    args, rest = parser.parse_known_args()
    vars(given).update(vars(args))
    if "--tevrask" in options:
        TEVRASK = os.fsencode(os.path.abspath(args.tevrask))
    if "--pkzip" in options:
        PKZIP = os.path.abspath(args.pkzip)
    skip = skip or not_startable([TEVRASK, PKZIP])
    if skip:
        print("skipped: " + skip)
        sys.exit(77)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
