#!/usr/bin/env python3
"""The package's nightly job under a real systemd: a Debian 12 tree made with debootstrap (kept in
the build directory for the next run) is booted with systemd-nspawn, on a throwaway layer over
it; the units of an older release are copied into its /etc/systemd/system and enabled, as that
release's README said, and the package that the package test built is installed there, naming
them and leaving them as they are; once they are gone, its service is started unconfigured and
then on a sample board as a user the test makes, and the package removed and purged again. It
installs and boots, so it runs only under CI=true, where a machine that cannot boot the
container fails it. A cross build's package, of another architecture (--architecture), goes into a
Debian tree of that architecture instead, entered with chroot on a throwaway layer, its programs
run by qemu-user through binfmt_misc: installed with dpkg, its nightly job run once on a sample
board, and purged."""

import glob
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

import harness
from harness import given

SUITE = "bookworm"
# What the tree has beyond debootstrap's minimal one: systemd to boot, and the libraries that the
# package depends on, so that it installs with no download. A tree of another architecture is only
# entered, not booted: the libraries alone.
INCLUDE = "systemd,systemd-sysv,dbus,libzip4" if harness.EMULATOR is None else "libzip4"
# Boards where Synchronet's are: its own directory, and a user's home.
BOARDS = ["/sbbs", "/home"]
LOGS = "/sbbs/data/logs"
HOME_LOGS = "/home/sbbs/data/logs"
USER = "sbbs"
KEEP = 14
DAYS = 40
ARCHIVES = ["DECLOG.ZIP", "JANLOG.ZIP"]
ACTIVITY_LOG = "/var/log/tevrask/TEVRASK.LOG"
# Off a terminal a skipped start of a unit is its only trace in the unit's journal.
SKIPPED = "tevrask.service: Skipped due to 'exec-condition'."
PATH = "/usr/sbin:/usr/bin:/sbin:/bin"
# The units of an older release, which its README said to copy into /etc/systemd/system and enable:
# they come before the package's.
OLD_UNITS = {
    "tevrask.service": """\
[Unit]
Description=Keep the newest Synchronet day logs, archive and delete the rest
Documentation=man:tevrask(1)

[Service]
Type=oneshot
User=sbbs
WorkingDirectory=/sbbs/data
ExecStart=tevrask -dlz /sbbs/data/logs 14
""",
    "tevrask.timer": """\
[Unit]
Description=Nightly Tevrask run on the Synchronet day logs
Documentation=man:tevrask(1)

[Timer]
OnCalendar=*-*-* 04:30:00
Persistent=true

[Install]
WantedBy=timers.target
""",
}
OLD_UNIT_PATHS = [f"/etc/systemd/system/{unit}" for unit in OLD_UNITS]
# What the installation says of them.
OLD_UNITS_NAMED = "".join(
    f"tevrask: {path} is a copy of an older unit: systemd runs it in the place\n"
    "  of the package's, also once the package is removed. It is left as it is.\n"
    for path in OLD_UNIT_PATHS) + (
    "tevrask: to use the package's nightly job instead, remove it (see\n"
    "  /usr/share/doc/tevrask/NEWS.Debian.gz):\n"
    "  systemctl disable --now tevrask.timer\n"
    f"  rm {' '.join(OLD_UNIT_PATHS)}\n"
    "  systemctl daemon-reload\n")
SETTINGS = "/etc/default/tevrask"


def run(*args, text=True, **kwargs):
    return subprocess.run(args, capture_output=True, text=text, timeout=120, **kwargs)


def mirror():
    """The URI of the machine's own Debian mirror for the suite, from its APT sources, both the
    one-line (.list) and the deb822 (.sources) kind."""
    for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*")):
        if not os.path.isfile(path):
            continue
        with open(path) as sources:
            text = sources.read()
        if path.endswith(".sources"):
            for stanza in re.split(r"\n\s*\n", text):
                fields = dict(re.findall(r"(?m)^(\w[\w-]*):\s*(.*)$", stanza))
                if ("deb" in fields.get("Types", "").split()
                        and SUITE in fields.get("Suites", "").split()):
                    return fields["URIs"].split()[0]
        else:
            for line in text.splitlines():
                words = re.sub(r"\[[^]]*\]", "", line).split()
                if words[:1] == ["deb"] and len(words) > 2 and words[2] == SUITE:
                    return words[1]
    raise RuntimeError(f"no APT source of this machine serves Debian {SUITE}")


def debian_tree():
    """The Debian tree, made with debootstrap the first time and kept in the build directory."""
    tree = os.path.join(given.build_dir, "container", SUITE)
    stamp = tree + ".made"
    if os.path.exists(stamp):
        with open(stamp) as made:
            if made.read() == INCLUDE:
                return tree
    shutil.rmtree(tree, ignore_errors=True)
    os.makedirs(os.path.dirname(tree), exist_ok=True)
    # Under emulation debootstrap's second stage runs the tree's own programs through qemu-user.
    made = subprocess.run(["debootstrap", f"--arch={given.architecture}", "--variant=minbase",
                           f"--include={INCLUDE}", SUITE, tree, mirror()],
                          capture_output=True, text=True, timeout=1200)
    if made.returncode != 0:
        raise RuntimeError("debootstrap failed:\n" + made.stdout[-3000:] + made.stderr[-3000:])
    with open(stamp, "w") as made:
        made.write(INCLUDE)
    return tree


def the_package():
    """The package that the package test built."""
    package = harness.built_deb(given.build_dir, given.architecture)
    if not os.path.exists(package):
        raise RuntimeError(f"{package} is not there: the package test builds it")
    return package


def message(line):
    """The journal's MESSAGE for the console line `line` of tevrask's (harness): its plain form,
    without the empty lines and the line end."""
    return harness.plain(line).decode().strip("\n")


class container:
    """The tree booted by systemd-nspawn on a throwaway layer, with the host's directories
    top/sbbs and top/home at /sbbs and /home and the package's directory at /mnt/package."""

    def __init__(self, tree, top, package):
        # --keep-unit and --register=no: no systemd on the host to ask for a unit or a machine.
        self.nspawn = subprocess.Popen(
            ["systemd-nspawn", "--keep-unit", "--register=no", "--volatile=overlay",
             "--private-network",
             "--console=passive",
             *(f"--bind={top}{board}:{board}" for board in BOARDS),
             f"--bind-ro={os.path.dirname(package)}:/mnt/package", "-b", "-D", tree],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.package = "/mnt/package/" + os.path.basename(package)
        self.leader = None
        deadline = time.monotonic() + 60
        while self.leader is None:
            children = f"/proc/{self.nspawn.pid}/task/{self.nspawn.pid}/children"
            try:
                with open(children) as f:
                    child = int(f.read().split()[0])
                # Its child is systemd-nspawn until it becomes the container's systemd.
                with open(f"/proc/{child}/comm") as f:
                    if f.read() != "systemd\n":
                        raise FileNotFoundError
                self.leader = child
                # Into its namespaces, and its root and working directory: a test run in a
                # chroot keeps the chroot's root when it enters a mount namespace, and would run
                # the chroot's programs, which see no systemd.
                self.enter = ["nsenter", "-t", str(child), "-a", "-r", "-w", "--"]
            except (FileNotFoundError, IndexError):
                if self.nspawn.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError("systemd-nspawn could not boot the container:\n"
                                       + self.stop())
                time.sleep(0.1)
        # Its bus comes up a moment after systemd starts.
        booted = self.run("systemctl", "is-system-running", "--wait")
        while "Failed to connect to bus" in booted.stderr and time.monotonic() < deadline:
            time.sleep(0.1)
            booted = self.run("systemctl", "is-system-running", "--wait")
        if booted.stdout.strip() not in ("running", "degraded"):
            self.stop()
            raise RuntimeError("the container's systemd did not start: "
                               + booted.stdout + booted.stderr)

    def run(self, *args, check=False):
        """Runs a command in the container as its root, in a clean environment."""
        completed = run(*self.enter, "env", "-i",
                        f"PATH={PATH}", "LC_ALL=C.UTF-8", *args)
        if check and completed.returncode != 0:
            raise AssertionError(f"{args} ended {completed.returncode}:\n"
                                 + completed.stdout + completed.stderr)
        return completed

    def read(self, path):
        read = run(*self.enter, "cat", path, text=False)
        if read.returncode != 0:
            raise AssertionError(read.stderr.decode(errors="replace"))
        return read.stdout

    def stop(self):
        """Stops the container; returns what systemd-nspawn said."""
        if self.nspawn.poll() is None:
            # systemd-nspawn shuts the container's systemd down on SIGTERM.
            self.nspawn.send_signal(signal.SIGTERM)
            try:
                self.nspawn.wait(60)
            except subprocess.TimeoutExpired:
                self.nspawn.kill()
                self.nspawn.wait()
        said = self.nspawn.stdout.read().decode(errors="replace")
        self.nspawn.stdout.close()
        return said


class board_case(unittest.TestCase):
    """What a nightly run is to leave of a sample board."""

    def check_pruned_and_archived(self, logs, day_logs, board, kept_too=()):
        kept = day_logs[-KEEP:]
        # Under d a read-only day log that is due loses its logon list file all the same.
        self.assertEqual(sorted(name for name in os.listdir(logs) if name[0] != "."),
                         sorted(ARCHIVES + kept + list(kept_too)
                                + [name[:-1] + "l" for name in kept]))
        for archive in ARCHIVES:
            with zipfile.ZipFile(os.path.join(logs, archive)) as z:
                month = {name: data for name, data in board.items()
                         if name[:2] == {"DECLOG.ZIP": "12", "JANLOG.ZIP": "01"}[archive]}
                self.assertEqual({name: z.read(name) for name in z.namelist()}, month)


@harness.native_only("the tree of another architecture is not booted: its systemd would run "
                     "under qemu-user")
class nightly_job(board_case):
    @classmethod
    def setUpClass(cls):
        # Under CI a machine that cannot boot the container fails the test, never passes it.
        if os.geteuid() != 0:
            raise RuntimeError("only root can boot the container")
        for program in ("debootstrap", "systemd-nspawn"):
            if not shutil.which(program, path=PATH):
                raise RuntimeError(f"{program} is not installed (tools/install-deps installs it)")
        cls.top = tempfile.mkdtemp(prefix="tevrask-container-")
        cls.addClassCleanup(shutil.rmtree, cls.top)
        for board in BOARDS:
            os.mkdir(cls.top + board)
        cls.machine = container(debian_tree(), cls.top, the_package())
        cls.addClassCleanup(cls.machine.stop)

    def journal(self):
        return [json.loads(entry) for entry in self.machine.run(
            "journalctl", "-u", "tevrask", "-o", "json", check=True).stdout.splitlines()]

    def start(self):
        """Starts the service, and gives whether systemctl said it ran, the service's result and
        the exit status of its program as systemctl shows them, and the journal's entries of
        the run."""
        before = len(self.journal())
        started = self.machine.run("systemctl", "start", "tevrask.service")
        shown = self.machine.run("systemctl", "show", "-p", "Result,ExecMainStatus",
                                 "tevrask.service", check=True).stdout
        fields = dict(line.split("=", 1) for line in shown.splitlines())
        return (started.returncode == 0, fields["Result"], fields["ExecMainStatus"],
                self.journal()[before:])

    @staticmethod
    def console(entries):
        """The lines of the job's console in the journal, with their priorities."""
        return [(entry["MESSAGE"], entry["PRIORITY"]) for entry in entries
                if entry["_TRANSPORT"] == "stdout"]

    def sample_board(self, directory, read_only=()):
        """The sample log directory of DAYS days at `directory` in the container, the user's,
        with the named day logs read-only: its path on the host, its day logs oldest first and
        its files' contents by name."""
        logs = self.top + directory
        shutil.rmtree(logs, ignore_errors=True)
        day_logs, board = harness.sample_logs(logs, DAYS)
        for name in read_only:
            os.chmod(os.path.join(logs, name), 0o444)
        self.machine.run("chown", "-R", f"{USER}:{USER}", *BOARDS, check=True)
        return logs, day_logs, board

    def board_files(self, logs):
        return {name: self.read(os.path.join(logs, name)) for name in os.listdir(logs)}

    @staticmethod
    def read(path):
        with open(path, "rb") as f:
            return f.read()

    def board_state(self):
        """Every file of the board and the activity log, with its contents and owner."""
        state = {}
        for root, _, files in os.walk(self.top):
            for name in files:
                path = os.path.join(root, name)
                state[path] = (self.read(path), os.stat(path).st_uid)
        state[ACTIVITY_LOG] = self.machine.read(ACTIVITY_LOG)
        return state

    def old_units(self):
        """What systemd has of the older release's units, and their files."""
        return (self.machine.run("systemctl", "show", "-p", "FragmentPath,UnitFileState",
                                 "tevrask.service", "tevrask.timer", check=True).stdout,
                [self.machine.read(path) for path in OLD_UNIT_PATHS])

    def install_over_old_units(self):
        """Installs the package where the older release's units are enabled, and upgrades it
        once: each time the units are named and left as they are; then removes them, as the
        installation said."""
        machine = self.machine
        for unit, text in OLD_UNITS.items():
            machine.run("sh", "-c", 'printf %s "$1" >"$2"', "sh", text,
                        f"/etc/systemd/system/{unit}", check=True)
        machine.run("systemctl", "daemon-reload", check=True)
        machine.run("systemctl", "enable", "--now", "tevrask.timer", check=True)
        before = self.old_units()
        self.assertEqual(before[0], "FragmentPath=/etc/systemd/system/tevrask.service\n"
                         "UnitFileState=static\n\nFragmentPath=/etc/systemd/system/tevrask.timer\n"
                         "UnitFileState=enabled\n")
        for install in (["apt-get", "install", "-y", machine.package],
                        ["dpkg", "-i", machine.package]):
            with self.subTest(install=install[0]):
                installed = machine.run(*install, check=True)
                self.assertIn(OLD_UNITS_NAMED, installed.stderr + installed.stdout)
                self.assertEqual(self.old_units(), before)
                self.assertEqual(machine.run("systemctl", "is-active", "tevrask.timer").stdout,
                                 "active\n")
        machine.run("systemctl", "disable", "--now", "tevrask.timer", check=True)
        machine.run("rm", *OLD_UNIT_PATHS, check=True)
        machine.run("systemctl", "daemon-reload", check=True)

    def check_job_refusal(self, edit, line):
        """Starts the service with the settings changed by the sed script `edit`: the run fails,
        and the journal holds the job's line `line` alone, an error, under the identifier
        tevrask; the settings are put back afterwards."""
        self.machine.run("cp", SETTINGS, "/root/settings", check=True)
        self.machine.run("sed", "-i", edit, SETTINGS, check=True)
        *result, entries = self.start()
        self.assertEqual(result, [False, "exit-code", "1"])
        self.assertEqual([(entry["MESSAGE"], entry["PRIORITY"], entry["SYSLOG_IDENTIFIER"])
                          for entry in entries if entry["_TRANSPORT"] == "stdout"],
                         [(line, "3", "tevrask")])
        self.machine.run("mv", "/root/settings", SETTINGS, check=True)

    def test_the_package_s_job_from_installation_to_purge(self):
        machine = self.machine
        self.install_over_old_units()
        self.assertEqual(machine.run("systemctl", "is-enabled", "tevrask.timer").stdout,
                         "disabled\n")
        self.assertEqual(machine.run("systemctl", "is-active", "tevrask.timer").stdout,
                         "inactive\n")

        # Unconfigured, a start is a skipped run, not a failed one.
        *result, entries = self.start()
        self.assertEqual(result, [True, "success", "0"])
        self.assertEqual(self.console(entries), [])
        self.assertIn("exec-condition", [entry.get("UNIT_RESULT") for entry in entries])

        machine.run("useradd", "--system", "--user-group", "--no-create-home", USER,
                    check=True)
        machine.run("sed", "-i", f"s|^TEVRASK_USER=$|TEVRASK_USER={USER}|;"
                    f"s|^TEVRASK_LOGS=$|TEVRASK_LOGS={LOGS}|", "/etc/default/tevrask",
                    check=True)
        # The package's options, -dlzq: the journal has the error line alone, an error.
        logs, day_logs, board = self.sample_board(LOGS, read_only=["120125.log"])
        *result, entries = self.start()
        self.assertEqual(result, [False, "exit-code", "2"])
        self.assertEqual(self.console(entries),
                         [(message(harness.LOGFILE_NOT_REMOVED
                                   % (b"120125.log", harness.LEFT_READ_ONLY)), "3")])
        self.check_pruned_and_archived(logs, day_logs, board, kept_too=["120125.log"])
        # Found by the job's identifier, and at priority err.
        errors = machine.run("journalctl", "-t", "tevrask", "-p", "err", "-o", "cat",
                             check=True).stdout
        self.assertEqual(errors, message(harness.LOGFILE_NOT_REMOVED
                                         % (b"120125.log", harness.LEFT_READ_ONLY)) + "\n")
        # A setting that tevrask would not take is the job's error, and nothing runs.
        logs, day_logs, board = self.sample_board(LOGS)
        self.check_job_refusal("s|^TEVRASK_KEEP=.*|TEVRASK_KEEP=31 days|", "tevrask job: "
                               "/etc/default/tevrask:21: TEVRASK_KEEP is not a number of logs "
                               "from 1 to 65535: 31 days")
        self.assertEqual(self.board_files(logs), board)

        # Without q every line of the console is in the journal, at the priority of its kind; a
        # board in a home directory is pruned as well.
        for directory, read_only, result in (
                (LOGS, ["120125.log"], [False, "exit-code", "2"]),
                (HOME_LOGS, [], [True, "success", "0"])):
            with self.subTest(directory=directory, read_only=read_only):
                machine.run("sed", "-i", "s|^TEVRASK_OPTIONS=.*|TEVRASK_OPTIONS=-dlz|;"
                            f"s|^TEVRASK_LOGS=.*|TEVRASK_LOGS={directory}|",
                            "/etc/default/tevrask", check=True)
                logs, day_logs, board = self.sample_board(directory, read_only)
                *started, entries = self.start()
                self.assertEqual(started, result)
                console = self.console(entries)
                errors = [message for message, priority in console if priority == "3"]
                self.assertEqual(errors, [message(harness.LOGFILE_NOT_REMOVED
                                                  % (name.encode(), harness.LEFT_READ_ONLY))
                                          for name in read_only])
                self.assertEqual({priority for message, priority in console
                                  if message not in errors}, {"6"})
                self.assertIn((message(harness.summary(DAYS - KEEP - len(read_only),
                                                       KEEP + len(read_only))), "6"), console)
                self.check_pruned_and_archived(logs, day_logs, board, kept_too=read_only)
        owner = machine.run("stat", "-c", "%U:%G", "/var/log/tevrask", ACTIVITY_LOG, check=True)
        self.assertEqual(owner.stdout, f"{USER}:{USER}\n" * 2)

        # Handed over to root, an activity log that the board's user has made a link to root's
        # file is refused, an error; the log is put back afterwards.
        machine.run("mv", ACTIVITY_LOG, "/root/TEVRASK.LOG", check=True)
        machine.run("setpriv", f"--reuid={USER}", f"--regid={USER}", "--init-groups", "--",
                    "ln", "-s", "/root/.bashrc", ACTIVITY_LOG, check=True)
        self.check_job_refusal("s|^TEVRASK_USER=.*|TEVRASK_USER=root|",
                               f"tevrask job: {ACTIVITY_LOG}: a symbolic link of another user")
        machine.run("mv", "-f", "/root/TEVRASK.LOG", ACTIVITY_LOG, check=True)

        # systemd's own rating of the service's protections, 0 to 10 ("1.8 OK").
        security = machine.run("systemd-analyze", "security", "--no-pager", "tevrask.service",
                               check=True).stdout.splitlines()[-1]
        print(security, file=sys.stderr)
        exposure = re.fullmatch(r"→ Overall exposure level for tevrask\.service: (\d+\.\d) .*",
                                security)
        self.assertLessEqual(float(exposure[1]), 2.0, security)

        machine.run("systemctl", "enable", "--now", "tevrask.timer", check=True)
        self.assertIn(" tevrask.timer ", machine.run("systemctl", "list-timers",
                                                     check=True).stdout)

        state = self.board_state()
        machine.run("apt-get", "remove", "-y", "tevrask", check=True)
        self.assertNotEqual(machine.run("systemctl", "is-active", "tevrask.timer").stdout,
                            "active\n")
        self.assertNotIn("tevrask", machine.run("systemctl", "list-timers",
                                                check=True).stdout)
        # Listed with --all, with no next run and no unit to start, until the purge removes the
        # link that enabled it.
        listed = machine.run("systemctl", "list-timers", "--all", check=True).stdout
        (line,) = [line for line in listed.splitlines() if " tevrask.timer" in line]
        self.assertEqual((line.split()[0], line.split()[-1]), ("-", "tevrask.timer"), line)
        # Its unit is gone, so nothing can start it; the link that enabled it goes on purge.
        self.assertEqual(machine.run("systemctl", "show", "-p", "LoadState", "tevrask.timer",
                                     "tevrask.service", check=True).stdout,
                         "LoadState=not-found\n\nLoadState=not-found\n")
        self.assertEqual(self.board_state(), state)
        self.assertEqual(machine.run("test", "-f", "/etc/default/tevrask").returncode, 0)

        machine.run("apt-get", "purge", "-y", "tevrask", check=True)
        for left in ("/etc/default/tevrask", "/etc/cron.d/tevrask",
                     "/etc/systemd/system/timers.target.wants/tevrask.timer"):
            self.assertNotEqual(machine.run("sh", "-c", '[ -e "$1" ] || [ -L "$1" ]', "sh",
                                            left).returncode, 0, left)
        machine.run("systemctl", "daemon-reload", check=True)
        self.assertNotIn("tevrask", machine.run("systemctl", "list-timers", "--all",
                                                check=True).stdout)
        self.assertEqual(self.board_state(), state)


@unittest.skipIf(harness.EMULATOR is None, "the package is of this machine's architecture: the "
                 "container boots its tree")
class emulated_installation(board_case):
    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise RuntimeError("only root can enter the Debian tree")
        # Where binfmt_misc cannot be had, no program of the tree can run here.
        if not os.path.exists(os.path.join("/proc/sys/fs/binfmt_misc", harness.EMULATOR)):
            raise unittest.SkipTest(f"binfmt_misc has no entry {harness.EMULATOR} here, through "
                                    "which the kernel would run the tree's programs (the test "
                                    "emulation_start makes it as root under CI=true)")
        tree = debian_tree()
        cls.top = tempfile.mkdtemp(prefix="tevrask-tree-")
        cls.addClassCleanup(shutil.rmtree, cls.top)
        layers = {name: os.path.join(cls.top, name) for name in ("upper", "work", "root")}
        for directory in layers.values():
            os.mkdir(directory)
        mounted = run("mount", "-t", "overlay", "overlay", "-o",
                      "lowerdir={},upperdir={upper},workdir={work}".format(tree, **layers),
                      layers["root"])
        if mounted.returncode != 0:
            raise RuntimeError("the tree's throwaway layer cannot be mounted: " + mounted.stderr)
        cls.addClassCleanup(run, "umount", layers["root"])
        cls.root = layers["root"]
        cls.package = "/tmp/" + os.path.basename(the_package())
        shutil.copy(the_package(), cls.root + cls.package)

    def chroot(self, *args):
        """Runs a command in the tree as its root, in a clean environment; it must succeed."""
        completed = run("chroot", self.root, "env", "-i", f"PATH={PATH}", "LC_ALL=C.UTF-8",
                        *args)
        self.assertEqual(completed.returncode, 0, f"{args}:\n{completed.stdout}{completed.stderr}")
        return completed

    def test_the_package_installs_its_nightly_job_runs_and_it_purges(self):
        self.chroot("dpkg", "-i", self.package)
        self.chroot("useradd", "--system", "--user-group", "--no-create-home", USER)
        self.chroot("sed", "-i", f"s|^TEVRASK_USER=$|TEVRASK_USER={USER}|;"
                    f"s|^TEVRASK_LOGS=$|TEVRASK_LOGS={LOGS}|", "/etc/default/tevrask")
        logs = self.root + LOGS
        day_logs, board = harness.sample_logs(logs, DAYS)
        self.chroot("chown", "-R", f"{USER}:{USER}", "/sbbs")
        # The package's options, -dlzq: a night with nothing wrong says nothing.
        job = self.chroot("/usr/lib/tevrask/nightly")
        self.assertEqual(job.stdout + job.stderr, "")
        self.check_pruned_and_archived(logs, day_logs, board)
        with open(self.root + ACTIVITY_LOG, "rb") as f:
            self.assertTrue(f.read().endswith(harness.log_summary(DAYS - KEEP, KEEP)))
        self.assertEqual(self.chroot("stat", "-c", "%U:%G", "/var/log/tevrask",
                                     ACTIVITY_LOG).stdout, f"{USER}:{USER}\n" * 2)
        self.chroot("dpkg", "--purge", "tevrask")
        for gone in ("/usr/bin/tevrask", "/usr/bin/pkzip", "/etc/default/tevrask"):
            self.assertFalse(os.path.lexists(self.root + gone), gone)
        self.check_pruned_and_archived(logs, day_logs, board)


OUTSIDE_CI = ("the container test makes a Debian tree with debootstrap, boots it and installs the "
              "package there; it runs only under CI=true (as .ci/run sets it)")

if __name__ == "__main__":
    harness.main("--build-dir", "--source-dir", "--architecture",
                 skip=None if os.environ.get("CI") == "true" else OUTSIDE_CI)
