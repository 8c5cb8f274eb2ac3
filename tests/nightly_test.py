#!/usr/bin/env python3
"""Tests of the nightly job, job/nightly, laid out as the package installs it (lib/tevrask/nightly
beside a bin/tevrask that is the built one) and run as root in a mount namespace whose
/etc/default, /var/log and /run are directories of the test's own, with the package's settings
file, debian/tevrask.default, as the settings; of the package's cron line; and systemd-analyze's
verify of the package's units, on copies whose programs are the job of the source tree."""

import os
import pty
import pwd
import shutil
import subprocess
import tempfile
import unittest

import harness
from harness import given

needs_root = unittest.skipUnless(os.geteuid() == 0,
                                 "only root can run the job in a mount namespace of its own")
# The board's user in these tests: a user that every Debian system has.
BOARD_USER = "nobody"
KEEP = 14
DAYS = 40
PROGRAM = "/usr/lib/tevrask/nightly"
SETTINGS = "/etc/default/tevrask"
OFF = (b"tevrask job: off until TEVRASK_USER and TEVRASK_LOGS are set in /etc/default/tevrask\n")
# The namespace's /etc/default, /var/log and /run are the first three arguments; the rest is the
# command to run there.
IN_NAMESPACE = ('mount --bind "$1" /etc/default && mount --bind "$2" /var/log && '
                'mount --bind "$3" /run && shift 3 && exec "$@"')


def source(*path):
    return os.path.join(os.path.abspath(given.source_dir), *path)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def package_settings(**values):
    """The package's settings file with the given settings (user="nobody" for TEVRASK_USER...)
    put in the place of its own."""
    text = read(source("debian", "tevrask.default")).decode()
    for name, value in values.items():
        line = f"TEVRASK_{name.upper()}="
        start = text.index("\n" + line) + 1
        end = text.index("\n", start)
        text = text[:start] + line + value + text[end:]
    return text


class job_case(unittest.TestCase):
    """A machine of the test's own: the job installed under prefix/, a sample log directory in
    board/logs owned by the board's user, and the namespace's /etc/default, /var/log and /run."""

    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="tevrask-job-")
        self.addCleanup(shutil.rmtree, self.top)
        os.chmod(self.top, 0o755)
        self.nightly = os.path.join(self.top, "prefix", "lib", "tevrask", "nightly")
        os.makedirs(os.path.dirname(self.nightly))
        shutil.copy2(source("job", "nightly"), self.nightly)
        # tevrask finds pkzip beside itself, where the board's user runs both.
        harness.copied_for_another_user(os.path.join(os.fsencode(self.top), b"prefix/bin"),
                                        harness.TEVRASK, harness.our_pkzip())
        self.defaults, self.var_log, self.run_dir = (os.path.join(self.top, name)
                                                     for name in ("default", "log", "run"))
        for directory in (self.defaults, self.var_log, self.run_dir):
            os.mkdir(directory)
        self.activity_log_directory = os.path.join(self.var_log, "tevrask")
        self.logs = os.path.join(self.top, "board", "logs")
        self.day_logs, self.board = harness.sample_logs(self.logs, DAYS)
        self.own(os.path.dirname(self.logs), BOARD_USER)

    def own(self, top, user):
        account = pwd.getpwnam(user)
        for root, directories, files in os.walk(top):
            for name in [root] + [os.path.join(root, f) for f in directories + files]:
                os.chown(name, account.pw_uid, account.pw_gid)

    def contents(self):
        return {name: read(os.path.join(self.logs, name)) for name in os.listdir(self.logs)}

    def configure(self, text):
        with open(os.path.join(self.defaults, "tevrask"), "w") as settings:
            settings.write(text)

    def run_job(self, *args, command=None, stderr=subprocess.PIPE):
        """Runs the job (or `command`) in the namespace, with standard error to `stderr`."""
        return subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                               IN_NAMESPACE, "sh", self.defaults, self.var_log, self.run_dir]
                              + (command or [self.nightly, *args]),
                              stdout=subprocess.PIPE, stderr=stderr, timeout=60,
                              env={"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL": "C"})

    def check_untouched(self):
        self.assertEqual(os.listdir(self.var_log), [])
        self.assertEqual(self.contents(), self.board)


def unconfigured_settings():
    """The settings of an unconfigured job, by name, with {logs} for the log directory."""
    return {
        "no settings file": None,
        "the package's settings": package_settings(),
        "no user": package_settings(logs="{logs}"),
        "no log directory": package_settings(user=BOARD_USER),
        "both set empty after the package's": package_settings(user=BOARD_USER, logs="{logs}")
        + "TEVRASK_USER=\nTEVRASK_LOGS=\n",
    }


@needs_root
class unconfigured(job_case):
    def configure_as(self, text):
        if text is not None:
            self.configure(text.replace("{logs}", self.logs))

    def test_the_job_does_nothing_silently_and_ends_0(self):
        for name, text in unconfigured_settings().items():
            with self.subTest(name):
                self.configure_as(text)
                completed = self.run_job()
                self.assertEqual((completed.returncode, completed.stdout, completed.stderr),
                                 (0, b"", b""))
                self.check_untouched()

    def test_on_a_terminal_it_says_that_the_job_is_off(self):
        self.configure(package_settings())
        controller, terminal = pty.openpty()
        self.addCleanup(os.close, controller)
        with os.fdopen(terminal, "wb") as stderr:
            completed = self.run_job(stderr=stderr)
        self.assertEqual((completed.returncode, completed.stdout), (0, b""))
        self.assertEqual(os.read(controller, 1000), OFF.replace(b"\n", b"\r\n"))
        self.check_untouched()

    def test_configured_ends_1_while_the_job_is_off_and_0_once_it_is_set(self):
        settings = unconfigured_settings()
        cases = dict.fromkeys(settings, 1)
        settings.update({"set": package_settings(user=BOARD_USER, logs="{logs}"),
                         "set to a user that does not exist":
                         package_settings(user="tevrask-no-such-user", logs="{logs}")})
        cases.update({"set": 0, "set to a user that does not exist": 0})
        for name, status in cases.items():
            with self.subTest(name):
                self.configure_as(settings[name])
                completed = self.run_job("--configured")
                self.assertEqual((completed.returncode, completed.stdout, completed.stderr),
                                 (status, b"", b""))
                self.check_untouched()

    def test_another_argument_is_a_usage_error(self):
        self.configure(package_settings(user=BOARD_USER, logs=self.logs))
        for args in (["--configure"], ["--configured", "--configured"], [""]):
            with self.subTest(args=args):
                completed = self.run_job(*args)
                self.assertEqual((completed.returncode, completed.stdout, completed.stderr),
                                 (2, b"", b"usage: nightly [--configured]\n"))
                self.check_untouched()


@needs_root
class configured(job_case):
    def test_a_user_that_does_not_exist_stops_the_job_with_status_1(self):
        self.configure(package_settings(user="tevrask-no-such-user", logs=self.logs))
        completed = self.run_job()
        self.assertEqual((completed.returncode, completed.stdout, completed.stderr),
                         (1, b"", b"tevrask job: no such user: tevrask-no-such-user\n"))
        self.check_untouched()

    def check_run_as(self, user):
        """Checks a complete run of the package's options, -dlzq, on the sample board, by
        `user`, whose files are the archives and the activity log."""
        account = pwd.getpwnam(user)
        completed = self.run_job()
        self.assertEqual((completed.returncode, completed.stdout, completed.stderr),
                         (0, b"", b""))
        self.assertEqual(os.listdir(self.var_log), ["tevrask"])
        self.assertEqual(os.listdir(self.activity_log_directory), ["TEVRASK.LOG"])
        activity_log = os.path.join(self.activity_log_directory, "TEVRASK.LOG")
        self.assertTrue(read(activity_log).endswith(harness.log_summary(DAYS - KEEP, KEEP)))
        kept = self.day_logs[-KEEP:]
        archives = ["DECLOG.ZIP", "JANLOG.ZIP"]
        self.assertEqual(sorted(name for name in os.listdir(self.logs) if name[0] != "."),
                         sorted(archives + kept + [name[:-1] + "l" for name in kept]))
        for path in [self.activity_log_directory, activity_log] + [
                os.path.join(self.logs, name) for name in archives]:
            self.assertEqual(os.stat(path)[4:6], (account.pw_uid, account.pw_gid), path)

    def test_the_job_runs_tevrask_as_the_user_in_var_log_tevrask(self):
        self.configure(package_settings(user=BOARD_USER, logs=self.logs))
        self.check_run_as(BOARD_USER)

    def test_an_activity_log_directory_of_another_owner_is_made_the_users(self):
        os.mkdir(self.activity_log_directory, 0o755)
        self.configure(package_settings(user=BOARD_USER, logs=self.logs))
        self.check_run_as(BOARD_USER)

    def test_root_named_as_the_user_owns_the_archives_and_the_activity_log(self):
        self.configure(package_settings(user="root", logs=self.logs))
        self.check_run_as("root")

    def test_the_options_are_words_of_their_own_never_file_names(self):
        # Expanded in /var/log/tevrask, where the file "-d" is, "-[d]" would be option d.
        os.mkdir(self.activity_log_directory)
        open(os.path.join(self.activity_log_directory, "-d"), "w").close()
        self.own(self.activity_log_directory, BOARD_USER)
        self.configure(package_settings(user=BOARD_USER, logs=self.logs, options="'-[d] -l'"))
        completed = self.run_job()
        self.assertEqual(completed.returncode, 1)
        self.assertIn(harness.plain(harness.UNKNOWN_OPTION), completed.stdout + completed.stderr)
        self.assertEqual(os.listdir(self.activity_log_directory), ["-d"])
        self.assertEqual(self.contents(), self.board)
        # Two words, two options.
        self.configure(package_settings(user=BOARD_USER, logs=self.logs, options="'-d -l'"))
        completed = self.run_job()
        self.assertEqual(completed.returncode, 0, completed.stderr)
        self.assertEqual(sorted(os.listdir(self.activity_log_directory)), ["-d", "TEVRASK.LOG"])
        self.assertEqual(sorted(os.listdir(self.logs)),
                         sorted(name for name in self.board if name[:2] == "01"
                                or name[:4] >= "1227"))

    def test_the_exit_status_is_tevrask_s(self):
        self.configure(package_settings(user=BOARD_USER, logs=self.logs))
        oldest = os.path.join(self.logs, "120125.log")
        os.chmod(oldest, 0o444)
        completed = self.run_job()
        self.assertEqual((completed.returncode, completed.stderr),
                         (2, harness.plain(harness.LOGFILE_NOT_REMOVED
                                           % (b"120125.log", harness.LEFT_READ_ONLY))))
        self.assertTrue(os.path.exists(oldest))
        self.configure(package_settings(user=BOARD_USER, logs=self.logs, keep=""))
        completed = self.run_job()
        self.assertEqual(completed.returncode, 1, completed.stderr)
        self.assertIn(harness.plain(harness.NO_COUNT), completed.stderr)


# The job's activity log, as the job names it in the namespace.
JOB_LOG = b"/var/log/tevrask/TEVRASK.LOG"


@needs_root
class handed_over(job_case):
    """The job's user changed from the board's user to root: the activity log directory, and what
    the board's user left in it, go to root."""

    def setUp(self):
        super().setUp()
        os.mkdir(self.activity_log_directory)
        self.give_directory_to_the_board()
        self.log = os.path.join(self.activity_log_directory, "TEVRASK.LOG")
        private = os.path.join(self.top, "root")
        os.mkdir(private, 0o700)
        self.roots_file = os.path.join(private, ".bashrc")
        with open(self.roots_file, "wb") as f:
            f.write(b"# root's own\n")
        self.configure(package_settings(user="root", logs=self.logs))

    def give_directory_to_the_board(self):
        """The activity log directory as the board's user left it: theirs, and open to all."""
        account = pwd.getpwnam(BOARD_USER)
        os.chown(self.activity_log_directory, account.pw_uid, account.pw_gid)
        os.chmod(self.activity_log_directory, 0o777)

    def assert_root_s_alone(self, path):
        """`path` is root's, and only root may write it."""
        st = os.lstat(path)
        self.assertEqual((st.st_uid, st.st_gid, st.st_mode & 0o022), (0, 0, 0), path)

    def test_a_log_that_root_s_run_would_not_open_stops_the_job(self):
        nobody = pwd.getpwnam(BOARD_USER).pw_uid

        def link():
            os.symlink(self.roots_file, self.log)
            os.lchown(self.log, nobody, -1)

        cases = {
            "a link of the last user's": (link, b"a symbolic link of another user"),
            "a hard link": (lambda: os.link(self.roots_file, self.log),
                            b"a file of several names"),
            "a FIFO": (lambda: os.mkfifo(self.log), b"not a plain file"),
            "a directory": (lambda: os.mkdir(self.log), b"not a plain file"),
        }
        for kind, (make, reason) in cases.items():
            with self.subTest(kind):
                if os.path.isdir(self.log) and not os.path.islink(self.log):
                    os.rmdir(self.log)
                elif os.path.lexists(self.log):
                    os.unlink(self.log)
                make()
                self.give_directory_to_the_board()
                before = os.lstat(self.log)
                completed = self.run_job()
                self.assertEqual((completed.returncode, completed.stdout, completed.stderr),
                                 (1, b"", b"tevrask job: %s: %s\n" % (JOB_LOG, reason)))
                self.assertEqual(read(self.roots_file), b"# root's own\n")
                self.assertEqual(self.contents(), self.board)
                # Nobody but root may put another file at the name until it is put right.
                self.assert_root_s_alone(self.activity_log_directory)
                after = os.lstat(self.log)
                self.assertEqual((after.st_ino, after.st_uid, after.st_gid),
                                 (before.st_ino, before.st_uid, before.st_gid))

    def test_a_plain_log_of_the_last_user_s_is_made_root_s(self):
        with open(self.log, "wb") as f:
            f.write(b"old block\r\n")
        os.chmod(self.log, 0o644)
        account = pwd.getpwnam(BOARD_USER)
        os.chown(self.log, account.pw_uid, account.pw_gid)
        completed = self.run_job()
        self.assertEqual((completed.returncode, completed.stdout, completed.stderr), (0, b"", b""))
        self.assert_root_s_alone(self.activity_log_directory)
        self.assert_root_s_alone(self.log)
        log = read(self.log)
        self.assertTrue(log.startswith(b"old block\r\n" + harness.LOG_BANNER), log)
        self.assertTrue(log.endswith(harness.log_summary(DAYS - KEEP, KEEP)), log)


def cron_command():
    """The command of the package's cron line, and the user it runs as."""
    (line,) = [line for line in read(source("debian", "tevrask.cron.d")).decode().splitlines()
               if line and not line.startswith("#")]
    fields = line.split(None, 6)
    return fields[6], fields[5]


@needs_root
class cron_line(job_case):
    def command(self):
        command, user = cron_command()
        self.assertEqual(user, "root")
        self.assertEqual(command.count(PROGRAM), 2)
        return ["sh", "-c", command.replace(PROGRAM, self.nightly)]

    def test_it_runs_the_job_where_systemd_does_not_run(self):
        self.configure(package_settings(user=BOARD_USER, logs=self.logs))
        completed = self.run_job(command=self.command())
        self.assertEqual((completed.returncode, completed.stdout, completed.stderr),
                         (0, b"", b""))
        self.assertEqual(os.listdir(self.activity_log_directory), ["TEVRASK.LOG"])

    def test_it_does_nothing_where_systemd_runs_or_the_job_is_gone(self):
        self.configure(package_settings(user=BOARD_USER, logs=self.logs))
        os.makedirs(os.path.join(self.run_dir, "systemd", "system"))
        command = self.command()
        completed = self.run_job(command=command)
        self.assertEqual((completed.returncode, completed.stdout, completed.stderr),
                         (0, b"", b""))
        self.check_untouched()
        # Removed, the package leaves its cron file, a conffile, and its settings.
        shutil.rmtree(os.path.join(self.run_dir, "systemd"))
        os.remove(self.nightly)
        completed = self.run_job(command=command)
        self.assertEqual((completed.returncode, completed.stdout, completed.stderr),
                         (0, b"", b""))
        self.check_untouched()


class units(unittest.TestCase):
    def test_the_units_verify(self):
        top = tempfile.mkdtemp(prefix="tevrask-units-")
        self.addCleanup(shutil.rmtree, top)
        for unit in ("tevrask.service", "tevrask.timer"):
            text = read(source("debian", unit)).decode()
            if unit.endswith(".service"):
                self.assertEqual(text.count(f"={PROGRAM}"), 2)
                text = text.replace(f"={PROGRAM}", "=" + source("job", "nightly"))
            with open(os.path.join(top, unit), "w") as copy:
                copy.write(text)
        verified = subprocess.run(["systemd-analyze", "verify", "--man=no", "tevrask.service",
                                   "tevrask.timer"], cwd=top, capture_output=True, text=True,
                                  timeout=60)
        self.assertEqual((verified.returncode, verified.stdout, verified.stderr), (0, "", ""))


if __name__ == "__main__":
    harness.main("--tevrask", "--source-dir")
