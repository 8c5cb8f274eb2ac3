#!/usr/bin/env python3
"""The power cut: a nightly `tevrask -dlz logs 14` on a machine that loses its power at one moment
of the run, and what its disk holds afterwards.

The machine is a user-mode Linux kernel (/usr/bin/linux.uml, package user-mode-linux) that sees
the host's root read-only through hostfs and has the working directory, with the log directory
and TEVRASK.LOG, on an ext4 image of its own, given as a ubd disk. Its dirty pages are written
back after an hour, so file data reaches the disk only when it is flushed, while ext4 commits its
journal every 5 seconds, as it does by default, which makes metadata such as a deletion durable
on its own. strace in the guest stops the program right after the N-th call of a kind
(`-e inject=CALL:signal=SIGSTOP:when=N`), the test waits 0 or 7 seconds (before the journal's
next commit, or past it), then kills every host process of the guest at once: the cut. After it
the file system is clean once its journal is replayed (e2fsck), and the fault sweep's checks
hold: every day log and logon list file is there as it was or in its month's archive, each
archive is sound and holds at least what it held, TEVRASK.LOG has no NUL byte and holds nothing
but the lines of the run up to the cut (the one being written then may be missing or cut short),
and a clean run afterwards ends where a clean night does, its block of TEVRASK.LOG a clean
night's less the files already gone.

The cuts are made with our pkzip and with an archiver that flushes nothing, Info-ZIP's zip in
pkzip's place. Our pkzip's runs are cut too, around the replacement of the archive. The stand-in's
are not, nor the moment between its end and tevrask's last look before the deletions: zip removes
the old archive before it renames the new one in and flushes neither, so a cut there can lose
the archive whatever tevrask does. Its nights are cut at tevrask's own moments once tevrask could
have made the archive durable: right before the first deletion, among the deletions, and in the
writes of the activity log. Several cuts that wait 7 seconds share a boot, each on its own disk;
a cut that waits 0 seconds has a boot of its own, killed as soon as its run stops."""

import collections
import functools
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import time

import harness
import sweep_test
from harness import ZIPFILE_UPDATED, as_log, lol, our_pkzip, removed_report
from sweep_test import ARGUMENTS, discovery, inject, numbered_calls

UML = "/usr/bin/linux.uml"
SYSTEM_TOOLS = "/usr/sbin:/usr/bin:/sbin:/bin"
DAYS = 40  # of the sample log directory
KEEP = int(ARGUMENTS[2])
DISK_SIZE = "16M"
MEMORY = "256M"
MOST_DISKS = 16  # ubd0 to ubd15
WAITS = (0, 7)  # seconds from a cut's moment to the kill: before the journal's commit, past it
BOOT_LIMIT = 300  # seconds a boot may take to reach all its cuts before it counts as hung
STOPPED = b"--- stopped by SIGSTOP ---\n"
# An open of the activity log for writing: tevrask may hold two, one of them with O_DSYNC.
LOG_OPEN = re.compile(r'^openat\(AT_FDCWD, "TEVRASK\.LOG", O_WRONLY.*\) += (\d+)$')
WRITE = re.compile(r"^write\((\d+), .*\) += (\d+)$")
# The calls of pkzip at which its runs are cut: those that create, replace, delete or flush a file.
PKZIP_CUTS = ("openat", "renameat2", "renameat", "linkat", "unlinkat", "fsync", "fdatasync")
# One cut of a night: the archiver; the process cut, "tevrask" or the archive of a pkzip run; what
# the moment is; the call after whose `when`-th occurrence the process stops; what tevrask had
# written of its block of the activity log by then; the seconds from then to the kill.
cut = collections.namedtuple("cut", "archiver process what call when written wait")

# The init of one boot of the guest: the share (a directory of the host, read-write) and the
# dirty pages' writeback of an hour, then each run in the directory where its disk is mounted.
GUEST_INIT = """#!/bin/sh
PATH=%(path)s
export PATH
mount -t proc proc /proc
mount -t hostfs -o %(share)s share %(share)s
echo 360000 >/proc/sys/vm/dirty_expire_centisecs
echo 360000 >/proc/sys/vm/dirty_writeback_centisecs
%(runs)s
while :; do sleep 3600; done
"""
GUEST_RUN = """if mount -t ext4 /dev/ubd%(disk)s %(mount)s; then
  ( (cd %(mount)s && exec env -i %(command)s) </dev/null >%(out)s.out 2>%(out)s.console
    echo $? >%(out)s.status ) &
else
  echo "the disk could not be mounted" >%(out)s.status
fi
"""
# Info-ZIP's zip in pkzip's place, given what tevrask gives pkzip, -ex ARCHIVE PATTERN: the shell
# finds the files of the pattern, which zip would take for a name.
ZIP_STAND_IN = """#!/bin/sh
exec zip -9 -q -j "$2" $3
"""
# In the guest, on a disk holding the file "deleted": a file written and flushed, one written
# and not flushed, then the deletion, after which strace stops rm.
PROOF = """printf 'flushed\\n' | dd of=flushed conv=fsync status=none &&
printf 'not flushed\\n' >unflushed &&
exec strace -o "$1" -e trace=unlinkat -e inject=unlinkat:signal=SIGSTOP:when=1 rm deleted"""


def trouble():
    """Why this machine cannot boot the guest, or None."""
    if not os.access(UML, os.X_OK):
        return "%s is not installed (package user-mode-linux, of tools/install-deps)" % UML
    for program in ("mkfs.ext4", "e2fsck", "debugfs", "strace", "zip"):
        if not shutil.which(program, path=SYSTEM_TOOLS):
            return "%s is not installed (tools/install-deps installs it)" % program
    return None


def executable(directory):
    return not os.statvfs(directory).f_flag & os.ST_NOEXEC


def processes_of_group(group):
    """The processes of the process group `group` that have not ended (zombies have)."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % pid) as f:
                stat = f.read()
        except OSError:
            continue
        state, _, pgrp = stat[stat.rindex(")") + 2:].split()[:3]
        if int(pgrp) == group and state not in "ZX":
            found.append(int(pid))
    return found


def last_line_start(written):
    """Where the last line of `written`, whole or cut short, begins: the line being written at a
    cut just after `written`."""
    body = written[:-1] if written.endswith(b"\n") else written
    return body.rfind(b"\n") + 1


class guest_run:
    """One run in a boot of the guest: its disk image, the directory at which the guest mounts
    it, the command (strings) that it runs there with the environment `env`, and where its
    output goes in the share (OUT.out, OUT.console, OUT.status). A run that is cut names the
    strace output that says when it has stopped, `trace`; the others run to their end."""

    def __init__(self, image, mount, command, env, out, trace=None):
        self.image, self.mount, self.command, self.env = image, mount, command, env
        self.out, self.trace = out, trace

    def ended(self):
        return os.path.exists(self.out + ".status")

    def stopped(self):
        if self.trace is None or not os.path.exists(self.trace):
            return False
        return STOPPED in harness.read_bytes(self.trace)

    def said(self):
        """What the run wrote on its standard output and console, and its exit status."""
        return b"".join(harness.read_bytes(self.out + end) if os.path.exists(self.out + end)
                        else b"" for end in (".out", ".console", ".status"))


class power_cut(sweep_test.night_case):
    def setUp(self):
        super().setUp()
        reason = trouble()
        if reason:
            self.fail("the guest cannot boot: " + reason)
        self.zip_bin = os.path.join(self.cwd, b"zip-bin")
        os.mkdir(self.zip_bin)
        with open(os.path.join(self.zip_bin, b"pkzip"), "w") as f:
            f.write(ZIP_STAND_IN)
        os.chmod(os.path.join(self.zip_bin, b"pkzip"), 0o755)
        # UML maps its memory from TMPDIR, executable; /dev/shm when it may be.
        self.memory = "/dev/shm"
        if not executable(self.memory):
            self.memory = os.fsdecode(os.path.join(self.cwd, b"memory"))
            os.mkdir(self.memory)
            if not executable(self.memory):
                self.fail("the guest cannot boot: UML maps its memory from TMPDIR with execute "
                          "permission, and both /dev/shm and %s are mounted noexec" % self.memory)

    def make_board(self):
        """The fixture: the sample log directory, December's archive holding December 1 to 9
        as the sysop made it with pkzip, and TEVRASK.LOG with an earlier night's block."""
        logs = os.path.join(self.fixture, b"logs")
        names, _ = harness.sample_logs(os.fsdecode(logs), DAYS)
        self.day_logs = [os.fsencode(name) for name in names]
        done = subprocess.run([our_pkzip(), "-ex", b"logs/DECLOG.ZIP", b"logs/120*.*"],
                              cwd=self.fixture, capture_output=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.fixture_log = (harness.LOG_BANNER + as_log(ZIPFILE_UPDATED % b"DECLOG.ZIP")
                            + harness.log_summary(0, DAYS - 1))
        with open(os.path.join(self.fixture, b"TEVRASK.LOG"), "wb") as f:
            f.write(self.fixture_log)

    def make_image(self, tree, image):
        """An ext4 image at `image` holding the directory `tree`, with 4 KiB blocks."""
        made = subprocess.run(["mkfs.ext4", "-q", "-b", "4096", "-d", tree, image, DISK_SIZE],
                              capture_output=True, env={"PATH": SYSTEM_TOOLS})
        self.assertEqual(made.returncode, 0, made.stderr)

    def plan(self, directory, runs, cut=True):
        """A new directory for one boot, with the share, and for each (image, maker) of `runs`
        its disk, a copy of `image`, and its mount point: the share and the guest_runs. Each maker
        is given the path of the run's strace output and gives its command and environment. The
        runs are cut unless `cut` is false."""
        share = os.path.join(directory, "share")
        os.makedirs(share)
        planned = []
        for n, (image, make) in enumerate(runs):
            disk = os.path.join(directory, "%d.img" % n)
            subprocess.run(["cp", "--sparse=always", image, disk], check=True)
            mount = os.path.join(directory, "%d" % n)
            os.mkdir(mount)
            trace = os.path.join(share, "%d.trace" % n)
            planned.append(guest_run(disk, mount, *make(trace), os.path.join(share, "%d" % n),
                                     trace if cut else None))
        return share, planned

    def boot(self, directory, share, runs, wait):
        """Boots the guest with each of `runs` on its own disk; kills it `wait` seconds after
        every run that is cut has stopped and every other has ended, and once it is gone,
        returns."""
        lines = [GUEST_RUN % {"disk": chr(ord("a") + n), "mount": shlex.quote(run.mount),
                              "out": shlex.quote(run.out),
                              "command": " ".join(shlex.quote(word) for word in [
                                  *("%s=%s" % item for item in run.env.items()),
                                  *run.command])}
                 for n, run in enumerate(runs)]
        init = os.path.join(directory, "init")
        with open(init, "w") as f:
            f.write(GUEST_INIT % {"path": SYSTEM_TOOLS, "share": shlex.quote(share),
                                  "runs": "".join(lines)})
        os.chmod(init, 0o755)
        uml_dir = os.path.join(directory, "uml")
        os.mkdir(uml_dir)
        console = os.path.join(directory, "console")
        with open(console, "wb") as out:
            guest = subprocess.Popen(
                [UML, "mem=" + MEMORY, "root=/dev/root", "rootfstype=hostfs", "rootflags=/", "ro",
                 *("ubd%d=%s" % (n, run.image) for n, run in enumerate(runs)),
                 "uml_dir=" + uml_dir, "con=null", "con0=null,fd:1", "init=" + init],
                stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                env={"TMPDIR": self.memory, "PATH": SYSTEM_TOOLS}, start_new_session=True)
        try:
            deadline = time.monotonic() + BOOT_LIMIT
            while not all(run.stopped() or run.ended() for run in runs):
                if guest.poll() is not None or time.monotonic() > deadline:
                    with open(console, "rb") as f:
                        said = f.read()[-3000:].decode(errors="replace")
                    raise AssertionError(
                        "the guest %s before its runs were done:\n%s\n%s" % (
                            "stopped" if guest.poll() is not None
                            else "ran for %d s" % BOOT_LIMIT, said,
                            b"\n".join(run.said() for run in runs).decode(errors="replace")))
                time.sleep(0.05)
            time.sleep(wait)
        finally:
            # The cut: SIGKILL to every host process of the guest at once, its process group;
            # its disks are read only once none of them runs any more.
            os.killpg(guest.pid, signal.SIGKILL)
            guest.wait()
            while processes_of_group(guest.pid):
                time.sleep(0.01)

    def assert_file_system_clean(self, image):
        """e2fsck finds nothing to fix in `image` once it has replayed its journal."""
        replayed = subprocess.run(["e2fsck", "-y", "-E", "journal_only", image],
                                  capture_output=True, env={"PATH": SYSTEM_TOOLS})
        self.assertIn(replayed.returncode, (0, 1), replayed.stdout + replayed.stderr)
        checked = subprocess.run(["e2fsck", "-fn", image], capture_output=True,
                                 env={"PATH": SYSTEM_TOOLS})
        self.assertEqual(checked.returncode, 0, b"e2fsck -fn after the cut:\n" + checked.stdout
                         + checked.stderr)

    def unpack(self, image, top):
        """Copies what the file system of `image` holds into the new directory `top`."""
        os.mkdir(top)
        dumped = subprocess.run(["debugfs", "-R", "rdump / " + os.fsdecode(top), image],
                                capture_output=True, env={"PATH": SYSTEM_TOOLS})
        # mkfs.ext4 makes lost+found in every file system.
        self.assertTrue(dumped.returncode == 0
                        and os.path.isdir(os.path.join(top, b"lost+found")), dumped.stderr)

    def test_a_cut_keeps_what_was_flushed_and_the_journal_s_commit(self):
        # The simulation is real: past the journal's commit a file's creation and a deletion are
        # on the disk without a flush, but only the data that was flushed.
        tree = os.path.join(self.cwd, b"proof")
        os.mkdir(tree)
        with open(os.path.join(tree, b"deleted"), "wb") as f:
            f.write(b"to be deleted\n")
        image = os.fsdecode(os.path.join(self.cwd, b"proof.img"))
        self.make_image(tree, image)
        directory = os.fsdecode(os.path.join(self.cwd, b"proof-boot"))
        share, (run,) = self.plan(directory, [
            (image, lambda trace: (["sh", "-c", PROOF, "sh", trace],
                                   {"PATH": harness.SYSTEM_PATH}))])
        self.boot(directory, share, [run], wait=7)
        self.assertFalse(run.ended(), run.said())
        self.assert_file_system_clean(run.image)
        top = os.path.join(self.cwd, b"proof-after")
        self.unpack(run.image, top)
        self.assertEqual({name: harness.read_bytes(os.path.join(top, name))
                          for name in os.listdir(top) if name != b"lost+found"},
                         {b"flushed": b"flushed\n", b"unflushed": b""})

    def archivers(self):
        """Each archiver's name -> the directory first on PATH that runs it: ours, through the
        fault sweep's stand-in, and zip in pkzip's place."""
        return {"ours": self.bin, "zip": self.zip_bin}

    def discover(self, image):
        """Archiver -> (tevrask's strace output, archive's name -> its pkzip run's), of a clean
        night in the guest, as the fault sweep's discovery has them; for zip, no pkzip runs."""
        directory = os.fsdecode(os.path.join(self.cwd, b"discovery"))
        archivers = sorted(self.archivers().items())
        traces = os.path.join(directory, "share", "pkzip-traces")
        share, runs = self.plan(directory, [
            (image, lambda trace, programs=programs: (
                [*discovery(trace), os.fsdecode(harness.TEVRASK), *ARGUMENTS],
                self.environment({"FAULT_TRACES": traces} if programs == self.bin else None,
                                 programs)))
            for _, programs in archivers], cut=False)
        os.mkdir(traces)
        self.boot(directory, share, runs, wait=0)
        found = {}
        for n, ((archiver, programs), run) in enumerate(zip(archivers, runs)):
            self.assertEqual(harness.read_bytes(run.out + ".status"), b"0\n", run.said())
            pkzip_runs = {} if programs != self.bin else {
                name: harness.read_bytes(os.path.join(traces, name)).decode("latin-1")
                for name in os.listdir(traces)}
            found[archiver] = (harness.read_bytes(os.path.join(share, "%d.trace" % n))
                               .decode("latin-1"), pkzip_runs)
        self.assertEqual(sorted(found["ours"][1]), ["DECLOG.ZIP", "JANLOG.ZIP"])
        return found

    def tevrask_moments(self, trace, block, ours):
        """(what, call, n, written) of each of tevrask's moments that are cut, from its strace
        output `trace`: `written`, what it had written to the activity log by then, of its block
        `block`. With our pkzip, the end of the last pkzip run too."""
        calls = list(numbered_calls(trace))
        log = {int(opened[1]) for opened in map(LOG_OPEN.match, (line for _, _, line in calls))
               if opened}
        written, total, log_writes = [], 0, []
        for i, (call, _, line) in enumerate(calls):
            write = WRITE.match(line)
            if call == "write" and write and int(write[1]) in log:
                total += int(write[2])
                log_writes.append(i)
            written.append(total)
        self.assertEqual(total, len(block), "the guest's night wrote another activity log")
        deletions = [i for i, (call, _, _) in enumerate(calls) if call == "unlinkat"]
        self.assertEqual(len(deletions), 2 * (DAYS - KEEP))
        chosen = {deletions[0] - 1: "right before the deletions"}
        if ours:
            chosen[max(i for i, (call, _, _) in enumerate(calls[:deletions[0]])
                       if call == "wait4")] = "once the last pkzip run has ended"
        middle = len(deletions) // 2
        for k in (0, 1, 2, middle - 1, middle, len(deletions) - 1):
            chosen[deletions[k]] = "deletion %d" % (k + 1)
        for k in (0, 1, len(log_writes) // 2, len(log_writes) - 2, len(log_writes) - 1):
            chosen[log_writes[k]] = "activity log write %d" % (k + 1)
        return [(what, calls[i][0], calls[i][1], block[:written[i]])
                for i, what in sorted(chosen.items())]

    def pkzip_moments(self, archive, trace, block):
        """(what, call, n, written) of each moment of our pkzip's run on `archive` that is cut:
        each call that creates, replaces, deletes or flushes a file; `written`, what tevrask had
        written to the activity log when the run started, of its block `block`."""
        started = block[:block.index(as_log(ZIPFILE_UPDATED % archive.encode()))]
        return [("pkzip on %s" % archive, call, n, started)
                for call, n, line in numbered_calls(trace)
                if call in PKZIP_CUTS and (call != "openat" or "O_CREAT" in line)]

    def test_cuts_of_a_nightly_run(self):
        self.make_board()
        self.board = os.fsdecode(os.path.join(self.cwd, b"board.img"))
        self.make_image(self.fixture, self.board)
        # Each archiver's clean night: the log directory it leaves, its block of TEVRASK.LOG.
        self.clean, self.blocks = {}, {}
        for archiver, programs in self.archivers().items():
            name = b"reference-" + archiver.encode()
            self.clean[archiver] = self.reference(programs=programs, name=name)
            self.blocks[archiver] = harness.read_bytes(
                os.path.join(self.cwd, name, b"TEVRASK.LOG"))[len(self.fixture_log):]
        cuts = []
        for archiver, (trace, pkzip_runs) in sorted(self.discover(self.board).items()):
            block = self.blocks[archiver]
            moments = [("tevrask", *moment)
                       for moment in self.tevrask_moments(trace, block, archiver == "ours")]
            moments += [(archive, *moment) for archive, pkzip_trace in sorted(pkzip_runs.items())
                        for moment in self.pkzip_moments(archive, pkzip_trace, block)]
            cuts += [cut(archiver, *moment, wait) for moment in moments for wait in WAITS]
        # The boots that wait and hold the most runs first, so that they do not end the test.
        waited = [one for one in cuts if one.wait]
        count = -(-len(waited) // MOST_DISKS)
        boots = [waited[k::count] for k in range(count)] + [[one] for one in cuts if not one.wait]
        outcomes = [outcome for outcomes in sweep_test.in_parallel(
            self.cut_boot, list(enumerate(boots))) for outcome in outcomes]
        self.report(outcomes)
        for one, failures in outcomes:
            if failures:
                with self.subTest(cut=label(one)):
                    self.fail("\n".join("%s: %s" % item for item in failures.items()))

    def cut_run(self, one, trace):
        """The command and environment of the run of the cut `one` in the guest, whose stopping
        strace says in `trace`."""
        tevrask = [os.fsdecode(harness.TEVRASK), *ARGUMENTS]
        if one.process == "tevrask":
            return ([*inject(one.call, one.when, "signal=SIGSTOP", trace), *tevrask],
                    self.environment(programs=self.archivers()[one.archiver]))
        return tevrask, self.environment({
            "FAULT_ARCHIVE": one.process, "FAULT_TRACE": trace, "FAULT_CALL": one.call,
            "FAULT_EFFECT": "signal=SIGSTOP", "FAULT_WHEN": "%d" % one.when})

    def cut_boot(self, numbered):
        """Boots the guest for the (n, cuts) of one boot, all of one wait, and checks what each
        cut leaves: [(cut, {aspect: failure})]."""
        n, cuts = numbered
        directory = os.fsdecode(os.path.join(self.cwd, b"boot-%d" % n))
        share, runs = self.plan(directory, [(self.board, functools.partial(self.cut_run, one))
                                            for one in cuts])
        try:
            self.boot(directory, share, runs, cuts[0].wait)
        except Exception as failure:  # the boot's own, said for each of its cuts
            return [(one, {"boot": sweep_test.failure_text(failure)}) for one in cuts]
        return [(one, self.check_cut(one, run, os.path.join(directory, "%d-after" % k)))
                for k, (one, run) in enumerate(zip(cuts, runs))]

    def check_cut(self, one, run, top):
        """What the cut `one` of `run` leaves, aspect by aspect: {aspect: what went wrong} for
        each that failed; the clean run afterwards is made in `top`."""
        top = os.fsencode(top)
        logs = os.path.join(top, b"logs")
        before_logs = os.path.join(self.fixture, b"logs")
        journal = os.path.join(top, b"TEVRASK.LOG")
        checks = [
            ("void", lambda: self.assertFalse(run.ended(), b"the run ended before its cut: "
                                              + run.said())),
            ("file system", lambda: self.assert_file_system_clean(run.image)),
            ("unpacked", lambda: self.unpack(run.image, top)),
            ("lost", lambda: self.assert_nothing_lost(
                harness.day_files(self.snapshot(before_logs)), directory=logs)),
            ("archives", lambda: self.assert_archives_kept(before_logs, logs)),
            ("NUL", lambda: self.assert_no_nul(harness.read_bytes(journal))),
            ("activity log", lambda: self.assert_log_kept(harness.read_bytes(journal),
                                                          one.written)),
            ("clean night", lambda: self.assert_clean_night(top, one.archiver)),
        ]
        failures = {}
        for aspect, check in checks:
            # NUL bytes are what no run wrote: said once, as such.
            if aspect == "activity log" and "NUL" in failures:
                continue
            try:
                check()
            except Exception as failure:  # each aspect's own, whatever it is
                failures[aspect] = sweep_test.failure_text(failure)
                if aspect in ("void", "unpacked"):
                    break
        return failures

    def assert_log_kept(self, log, written):
        """TEVRASK.LOG after a cut of a run that had `written` its block up to then: the
        fixture's log, then whole lines of what the run wrote, in their order, the last of
        them cut short only when it is the line being written at the cut."""
        self.assertTrue(log.startswith(self.fixture_log), "TEVRASK.LOG lost the earlier night")
        new = log[len(self.fixture_log):]
        self.assertEqual(new, written[:len(new)], "TEVRASK.LOG holds what the run did not write")
        self.assertTrue(new.endswith(b"\n") or len(new) > last_line_start(written) or not new,
                        b"TEVRASK.LOG ends in a line cut short before the cut: %r" % new[-80:])

    def assert_no_nul(self, log):
        self.assertTrue(b"\0" not in log, "TEVRASK.LOG holds %d NUL bytes, from byte %d of %d"
                        % (log.count(b"\0"), log.find(b"\0"), len(log)))

    def assert_clean_night(self, top, archiver):
        """A clean run in `top` ends where a clean night does, and its block of TEVRASK.LOG is
        the clean night's less the lines of the files that the cut run had deleted."""
        journal = os.path.join(top, b"TEVRASK.LOG")
        before = harness.read_bytes(journal)
        files = set(os.listdir(os.path.join(top, b"logs")))
        self.assert_clean_rerun(top, ARGUMENTS, self.clean[archiver],
                                programs=self.archivers()[archiver])
        due = self.day_logs[:-KEEP]
        gone = [name for name in due if name not in files]
        dropped = ({removed_report(name)[0] for name in gone}
                   | {removed_report(name)[1] for name in due if lol(name) not in files})
        block = b"".join(line for line in self.blocks[archiver].splitlines(keepends=True)
                         if line not in dropped)
        summary = harness.log_summary(len(due), KEEP)
        self.assertTrue(block.endswith(summary), block)
        self.assertEqual(harness.read_bytes(journal)[len(before):],
                         block[:-len(summary)] + harness.log_summary(len(due) - len(gone), KEEP),
                         "the clean run afterwards wrote another block to TEVRASK.LOG")

    def report(self, outcomes):
        """Says for each archiver how many cuts there were and how many failed in each
        aspect."""
        print(file=sys.stderr)
        for archiver in sorted(self.archivers()):
            mine = [failures for one, failures in outcomes if one.archiver == archiver]
            aspects = sorted({aspect for failures in mine for aspect in failures})
            print("%s: %d cuts, %d failed%s" % (
                archiver, len(mine), sum(1 for failures in mine if failures),
                "".join("; %s: %d" % (aspect, sum(1 for f in mine if aspect in f))
                        for aspect in aspects)), file=sys.stderr)


def label(one):
    return "%s, %s (%s %s when=%d), %d s" % (one.archiver, one.what, one.process, one.call,
                                             one.when, one.wait)


OUTSIDE_CI = ("the power-cut test boots a user-mode Linux guest and kills it; it runs only as root "
              "under CI=true (as .ci/run sets it)")

if __name__ == "__main__":
    harness.main("--tevrask", "--source-dir",
                 skip=None if os.environ.get("CI") == "true" and os.geteuid() == 0
                 else OUTSIDE_CI)
