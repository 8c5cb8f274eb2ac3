#!/usr/bin/env python3
"""Tests of the nightly job, job/nightly, laid out as the package installs it (lib/tevrask/nightly
beside a bin/tevrask that is the built one, or one that records what it is run with) and run as
root in a mount namespace whose /etc/default, /var/log and /run are directories of the test's own,
with the package's settings file, debian/tevrask.default, or a table of others, as the settings;
of the package's cron line; and systemd-analyze's verify of the package's units, on copies whose
programs are the job of the source tree. The built programs are taken from a directory that root
alone may enter, as a clone in root's home is, and the job's copies of them from one of the
test's own that every user may enter."""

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
USAGE = b"usage: nightly [--configured | --dry-run]\n"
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
        # The build as a clone in root's home has it, where the board's user cannot reach it.
        clone = os.path.join(os.fsencode(self.top), b"home", b"clone")
        os.makedirs(clone)
        os.chmod(os.path.dirname(clone), 0o700)
        built = [shutil.copy(program, clone)
                 for program in (harness.TEVRASK, harness.our_pkzip())]
        # tevrask finds pkzip beside itself, where the board's user runs both.
        self.bin = os.path.join(os.fsencode(self.top), b"prefix/bin")
        harness.copied_for_another_user(self.bin, *built)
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

    def run_job(self, *args, command=None, stderr=subprocess.PIPE, env=None):
        """Runs the job (or `command`) in the namespace, with standard error to `stderr` and `env`
        added to its environment."""
        return subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                               IN_NAMESPACE, "sh", self.defaults, self.var_log, self.run_dir]
                              + (command or [self.nightly, *args]),
                              stdout=subprocess.PIPE, stderr=stderr, timeout=60,
                              env={"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL": "C",
                                   **(env or {})})

    def run_on_stream(self, *args, named=True):
        """Runs the job with its standard error a file, named in JOURNAL_STREAM when `named`, else
        another file there; gives its status and what it wrote there."""
        stream = os.path.join(self.top, "stream")
        other = os.path.join(self.top, "other")
        open(other, "w").close()
        with open(stream, "wb") as f:
            completed = self.run_job(*args, stderr=f, env={
                "JOURNAL_STREAM": file_identity(stream if named else other)})
        self.assertEqual(completed.stdout, b"")
        return completed.returncode, read(stream)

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
        "both set empty in quotes": package_settings(user="''", logs='""'),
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
        for args in (["--configure"], ["--configured", "--configured"], [""], ["--dry-run", "-n"],
                     ["--dry-run", "--configured"]):
            with self.subTest(args=args):
                completed = self.run_job(*args)
                self.assertEqual((completed.returncode, completed.stdout, completed.stderr),
                                 (2, b"", USAGE))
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

    def test_the_exit_status_is_tevrask_s(self):
        self.configure(package_settings(user=BOARD_USER, logs=self.logs))
        oldest = os.path.join(self.logs, "120125.log")
        os.chmod(oldest, 0o444)
        completed = self.run_job()
        self.assertEqual((completed.returncode, completed.stderr),
                         (2, harness.plain(harness.LOGFILE_NOT_REMOVED
                                           % (b"120125.log", harness.LEFT_READ_ONLY))))
        self.assertTrue(os.path.exists(oldest))


# A tevrask that records, on standard output, the user it runs as, its working directory and its
# arguments, each ended by a NUL.
RECORDER = '#!/bin/sh\nprintf "%s\\0" "$(id -un)" "$PWD" "$@"\n'
LOGS = "/sbbs/data/logs"
USER_AND_LOGS = f"TEVRASK_USER={BOARD_USER}\nTEVRASK_LOGS={LOGS}\n"


def settings_read():
    """Settings files, and the arguments that the job runs tevrask with."""
    return {
        "the package's, named": (package_settings(user=BOARD_USER, logs=LOGS),
                                 ["-dlzq", LOGS, "14"]),
        "the defaults": (USER_AND_LOGS, ["-dlzq", LOGS, "14"]),
        "CR LF": (f"# n\r\nTEVRASK_USER={BOARD_USER}\r\nTEVRASK_LOGS={LOGS}\r\n\r\n"
                  "TEVRASK_KEEP=31\r\nTEVRASK_OPTIONS=-dl\r\n", ["-dl", LOGS, "31"]),
        "blanks at a value's ends": (f"TEVRASK_USER= {BOARD_USER}\t\nTEVRASK_LOGS=\t{LOGS}  \n"
                                     "TEVRASK_KEEP= 31 \nTEVRASK_OPTIONS=  -dlz\n",
                                     ["-dlz", LOGS, "31"]),
        "a log directory with blanks": (
            f"TEVRASK_USER={BOARD_USER}\nTEVRASK_LOGS=/sbbs/data/my logs\n",
            ["-dlzq", "/sbbs/data/my logs", "14"]),
        "quotes": (f"TEVRASK_USER='{BOARD_USER}'\nTEVRASK_LOGS=\"/sbbs/my logs \" \n"
                   "TEVRASK_KEEP=\"7\"\nTEVRASK_OPTIONS='-d -l'\n",
                   ["-d", "-l", "/sbbs/my logs ", "7"]),
        "quotes and a # inside a value": (f"TEVRASK_USER={BOARD_USER}\n"
                                          "TEVRASK_LOGS=\"/sbbs/it's # \"logs\"\"\n",
                                          ["-dlzq", "/sbbs/it's # \"logs\"", "14"]),
        "a # after a value": (f"TEVRASK_USER={BOARD_USER}\nTEVRASK_LOGS={LOGS} #1\n",
                              ["-dlzq", LOGS + " #1", "14"]),
        "groups of options, in any case": (USER_AND_LOGS + "TEVRASK_OPTIONS=-d  -L\t-zQ -n\n",
                                           ["-d", "-L", "-zQ", "-n", LOGS, "14"]),
        "no options": (USER_AND_LOGS + "TEVRASK_OPTIONS=\n", [LOGS, "14"]),
        "no options, in quotes": (USER_AND_LOGS + "TEVRASK_OPTIONS=''\n", [LOGS, "14"]),
        "comments and blank lines": ("# a\n\n   \n\t# b\n  #TEVRASK_KEEP=3\n" + USER_AND_LOGS
                                     + "# TEVRASK_KEEP=3\n", ["-dlzq", LOGS, "14"]),
        "the highest count, with zeros before it": (USER_AND_LOGS + "TEVRASK_KEEP=0065535\n",
                                                    ["-dlzq", LOGS, "65535"]),
        "the lowest count": (USER_AND_LOGS + "TEVRASK_KEEP=1\n", ["-dlzq", LOGS, "1"]),
        "no line end after the last line": (f"TEVRASK_USER={BOARD_USER}\nTEVRASK_LOGS={LOGS}",
                                            ["-dlzq", LOGS, "14"]),
    }


def refused_at(line, reason):
    return b"tevrask job: /etc/default/tevrask:%d: %s\n" % (line, reason.encode())


def count_refused(value):
    return (USER_AND_LOGS + f"TEVRASK_KEEP={value}\n",
            refused_at(3, f"TEVRASK_KEEP is not a number of logs from 1 to 65535: {value.strip()}"))


def options_refused(value):
    return (USER_AND_LOGS + f"TEVRASK_OPTIONS={value}\n",
            refused_at(3, f"TEVRASK_OPTIONS is not options like -dlzq: {value}"))


def not_absolute(value):
    return (f"TEVRASK_USER={BOARD_USER}\nTEVRASK_LOGS={value}\n",
            refused_at(2, f"TEVRASK_LOGS is not an absolute path: {value}"))


def not_a_setting(line):
    return (line + "\n" + USER_AND_LOGS, refused_at(1, f"not a setting: {line}"))


# Settings files that the job refuses, and its line.
SETTINGS_REFUSED = {
    **{f"the count {value!r}": count_refused(value)
       for value in ("31 days", "0", "000", "two-weeks", "65536", "100000", "", "-1", "+14",
                     "1e3", "14.")},
    **{f"the options {value!r}": options_refused(value)
       for value in ("/dlzq", "-dlzx", "-", "dlz", "-d,l", "-[d] -l", "-d -", "-?", "-d --l")},
    **{f"the log directory {value!r}": not_absolute(value)
       for value in ("logs", "-dlz", "~sbbs/logs", "./logs")},
    "the log directory in quotes, relative": (
        f"TEVRASK_USER={BOARD_USER}\nTEVRASK_LOGS=' logs'\n",
        refused_at(2, "TEVRASK_LOGS is not an absolute path:  logs")),
    **{f"the line {line!r}": not_a_setting(line)
       for line in (f"TEVRASK_USER = {BOARD_USER}", f"TEVRASK_USER ={BOARD_USER}",
                    f" TEVRASK_USER={BOARD_USER}", f"export TEVRASK_USER={BOARD_USER}",
                    "TEVRASK_USER", f"={BOARD_USER}", f"TEVRASK_USER:{BOARD_USER}",
                    "TEVRASK_KEEP='14' # two weeks", "1TEVRASK_KEEP=14")},
    **{f"the unclosed quote {line!r}": (line + "\n", refused_at(1, "a quote is not closed"))
       for line in (f"TEVRASK_LOGS='{LOGS}", f"TEVRASK_LOGS=\"{LOGS}'", "TEVRASK_USER='",
                    "TEVRASK_OPTIONS=\" ")},
    **{f"the name {name}": (f"{name}={BOARD_USER}\n", refused_at(1, f"unknown setting {name}"))
       for name in ("TEVRASK_USERS", "PATH", "tevrask_user", "TEVRASK_")},
    "a name set twice": (USER_AND_LOGS + f"TEVRASK_USER={BOARD_USER}\n",
                         refused_at(3, "TEVRASK_USER is set twice")),
    "a name set twice, the same way": ("TEVRASK_KEEP=14\n# two weeks\nTEVRASK_KEEP=14\n",
                                       refused_at(3, "TEVRASK_KEEP is set twice")),
    "a name set empty, then again": (USER_AND_LOGS.replace(LOGS, "") + f"TEVRASK_LOGS={LOGS}\n",
                                     refused_at(3, "TEVRASK_LOGS is set twice")),
    "CR LF, and the line said without its CR": ("# the board\r\n\r\nTEVRASK_KEEP=0\r\n",
                                                refused_at(3, "TEVRASK_KEEP is not a number of logs"
                                                           " from 1 to 65535: 0")),
    "a line of the job turned off": ("TEVRASK_USER=\nTEVRASK_OPTIONS=/dlzq\n",
                                     refused_at(2, "TEVRASK_OPTIONS is not options like -dlzq: "
                                                "/dlzq")),
}


class recorded_case(job_case):
    """The job, with a tevrask that records how it is run in the place of the built one."""

    def setUp(self):
        super().setUp()
        recorder = os.path.join(self.bin, b"tevrask")
        with open(recorder, "w") as f:
            f.write(RECORDER)
        os.chmod(recorder, 0o755)

    def recorded(self, completed):
        """The user, the working directory and the arguments that tevrask was run with."""
        self.assertEqual((completed.returncode, completed.stderr), (0, b""))
        user, directory, *args = completed.stdout.decode().split("\0")[:-1]
        return user, directory, args


@needs_root
class settings(recorded_case):
    def test_each_setting_is_read_as_it_is_written(self):
        for name, (text, args) in settings_read().items():
            with self.subTest(name):
                self.configure(text)
                self.assertEqual(self.recorded(self.run_job()),
                                 (BOARD_USER, "/var/log/tevrask", args))

    def test_a_line_that_is_not_a_setting_of_the_job_stops_it_before_anything(self):
        for name, (text, line) in SETTINGS_REFUSED.items():
            with self.subTest(name):
                self.configure(text)
                for args in ([], ["--dry-run"]):
                    completed = self.run_job(*args)
                    self.assertEqual((completed.returncode, completed.stdout, completed.stderr),
                                     (1, b"", line), args)
                    self.check_untouched()
                # The run that it lets start says it, and fails, where a skipped run would not.
                completed = self.run_job("--configured")
                self.assertEqual((completed.returncode, completed.stdout, completed.stderr),
                                 (0, b"", b""))


@needs_root
class dry_run(recorded_case):
    def test_it_runs_tevrask_with_n_in_place_of_q_as_the_user(self):
        cases = {"-dlzq": ["-dlz", "-n"], "-q -d": ["-d", "-n"], "-Q -dLq": ["-dL", "-n"],
                 "": ["-n"], "-dlzn": ["-dlzn", "-n"]}
        for options, args in cases.items():
            with self.subTest(options=options):
                self.configure(USER_AND_LOGS + f"TEVRASK_OPTIONS={options}\n")
                self.assertEqual(self.recorded(self.run_job("--dry-run")),
                                 (BOARD_USER, "/", args + [LOGS, "14"]))
                self.check_untouched()
        # In the activity log's directory once there is one, whoever's it is.
        os.mkdir(self.activity_log_directory, 0o700)
        self.assertEqual(self.recorded(self.run_job("--dry-run")),
                         (BOARD_USER, "/var/log/tevrask", ["-dlzn", "-n", LOGS, "14"]))
        st = os.stat(self.activity_log_directory)
        self.assertEqual((st.st_uid, st.st_mode & 0o7777), (0, 0o700))
        self.assertEqual(os.listdir(self.activity_log_directory), [])

    def test_off_it_says_so_on_any_stream(self):
        self.configure(package_settings())
        completed = self.run_job("--dry-run")
        self.assertEqual((completed.returncode, completed.stdout, completed.stderr), (0, b"", OFF))
        self.check_untouched()


def file_identity(path):
    st = os.stat(path)
    return "%d:%d" % (st.st_dev, st.st_ino)


@needs_root
class shows_the_night(job_case):
    def snapshot(self):
        """The board and the activity log directory: each file's bytes, mode and owner."""
        state = {}
        for top in (os.path.dirname(self.logs), self.var_log):
            for root, directories, files in os.walk(top):
                for name in [root] + [os.path.join(root, f) for f in files]:
                    st = os.lstat(name)
                    state[name] = (st.st_mode, st.st_uid, st.st_gid, st.st_mtime_ns,
                                   None if os.path.isdir(name) else read(name))
        return state

    def test_a_dry_run_of_the_configured_night_changes_nothing(self):
        self.configure(package_settings(user=BOARD_USER, logs=self.logs))
        due = [name.encode() for name in self.day_logs[:-KEEP]]
        night = (harness.BANNER + harness.would_archive({1, 12}) + harness.would_remove(due)
                 + harness.would_summary(len(due), KEEP, archived=True))
        for activity_log in (False, True):
            if activity_log:
                # Last night's, root's: it stays root's, with its bytes.
                os.mkdir(self.activity_log_directory)
                with open(os.path.join(self.activity_log_directory, "TEVRASK.LOG"), "wb") as f:
                    f.write(b"last night\r\n")
            with self.subTest(activity_log=activity_log):
                before = self.snapshot()
                completed = self.run_job("--dry-run")
                self.assertEqual((completed.returncode, completed.stdout), (0, b""))
                self.assertEqual(completed.stderr, harness.plain(night))
                self.assertEqual(self.snapshot(), before)


@needs_root
class journal(job_case):
    """The job's lines on a stream that JOURNAL_STREAM names, as systemd names the journal's."""

    def test_the_job_s_errors_are_errors_and_its_other_lines_information(self):
        board = package_settings(user=BOARD_USER, logs=self.logs)
        cases = {
            "no such user": (package_settings(user="tevrask-no-such-user", logs=self.logs), [],
                             1, b"<3>tevrask job: no such user: tevrask-no-such-user\n"),
            "a line refused": ("TEVRASK_KEEP=0\n", [], 1, b"<3>" + refused_at(
                1, "TEVRASK_KEEP is not a number of logs from 1 to 65535: 0")),
            "another argument": (board, ["--dry"], 2, b"<3>" + USAGE),
            "off, on a dry run": (package_settings(), ["--dry-run"], 0, b"<6>" + OFF),
            "a directory that cannot be made": (board, [], 1, b"<3>tevrask job: mkdir: cannot "
                                                b"create directory '/var/log/tevrask': File "
                                                b"exists\n"),
        }
        for name, (text, args, status, said) in cases.items():
            with self.subTest(name):
                self.configure(text)
                if name == "a directory that cannot be made":
                    open(self.activity_log_directory, "w").close()
                self.assertEqual(self.run_on_stream(*args), (status, said))
                # Anywhere else, as a cron mail has them.
                self.assertEqual(self.run_on_stream(*args, named=False),
                                 (status, said[3:]))

    def test_tevrask_s_error_lines_are_errors_too(self):
        self.configure(package_settings(user=BOARD_USER, logs=self.logs))
        os.chmod(os.path.join(self.logs, "120125.log"), 0o444)
        self.assertEqual(self.run_on_stream(), (2, b"<3>" + harness.plain(
            harness.LOGFILE_NOT_REMOVED % (b"120125.log", harness.LEFT_READ_ONLY))))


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

    def test_the_refusal_is_an_error_on_the_journal(self):
        os.symlink(self.roots_file, self.log)
        os.lchown(self.log, pwd.getpwnam(BOARD_USER).pw_uid, -1)
        self.assertEqual(self.run_on_stream(), (1, b"<3>tevrask job: %s: %s\n" % (
            JOB_LOG, harness.LOG_REFUSED_LINK)))
        self.assertEqual(read(self.roots_file), b"# root's own\n")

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
