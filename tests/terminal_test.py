#!/usr/bin/env python3
"""Terminal tests: run the built tevrask (and the pkzip beside it) on a pseudo-terminal, as a
sysop at the keyboard would, and check the exact bytes the terminal receives (colours, screen
clear, resets, file names) and, through a terminal emulator, the screen a person is left with."""

import fcntl
import os
import pty
import pwd
import re
import select
import shutil
import signal
import subprocess
import time

import pyte

import harness


CLEAR = b"\x1b[H\x1b[2J"
RESET = b"\x1b[0m"
SGR = re.compile(rb"\x1b\[[0-9;]*m")

# The SGR parameters of each colour the console uses.
LIGHT_BLUE = b"94"
RED = b"31"
LIGHT_GREEN = b"92"
BLINKING_GREEN = b"5;32"
WHITE = b"97"
BLINKING_LIGHT_RED = b"5;91"
STANDARD_OUTPUT = None  # written on standard output, in the terminal's own attributes

COLOURS = {"TERM": "xterm-256color"}


def banner(dot):
    return list(zip((LIGHT_BLUE, RED, RED, LIGHT_GREEN),
                    (part.replace(b"\xf9", dot) for part in harness.BANNER_PARTS)))


UTF8_BANNER = banner("\u2219".encode())
INVENTORY = [(BLINKING_GREEN, harness.RETRIEVING), (BLINKING_GREEN, harness.SORTING),
             (BLINKING_GREEN, harness.ERASER)]


def reports(names):
    return [(WHITE, line) for name in names for line in harness.removed_report(name)]


def summary(removed, kept):
    return [(LIGHT_GREEN, harness.summary(removed, kept))]


def shown(writes, colours=True):
    """What the terminal receives for writes, each a colour and its bytes: with colours, each
    console write in its colour and reset; the terminal turns each "\\n" into "\\r\\n"."""
    out = b""
    for colour, text in writes:
        if colours and colour is not STANDARD_OUTPUT:
            text = b"\x1b[" + colour + b"m" + text + RESET
        out += text
    return out.replace(b"\n", b"\r\n")


def received(writes, colours=True):
    """What the terminal receives for a whole run: with colours, the screen clear first."""
    return (CLEAR if colours else b"") + shown(writes, colours)


def read_terminal(fd, until=None, timeout=60):
    """Reads what the terminal receives, to the end of the run or until `until` has come; a run
    that writes nothing for `timeout` seconds fails the test instead of hanging it."""
    out = b""
    while until is None or until not in out:
        if not select.select([fd], [], [], timeout)[0]:
            raise AssertionError("nothing on the terminal for %d s after %r" % (timeout, out))
        try:
            chunk = os.read(fd, 4096)
        except OSError:  # the run has ended and closed the terminal
            break
        if not chunk:
            break
        out += chunk
    return out


def wait_until_blocked(pid):
    """Waits until tevrask sleeps, which, with nobody reading its terminal, it does only in a
    write that the full terminal cannot take (or until it has ended, which the test then sees)."""
    while True:
        with open(f"/proc/{pid}/stat", "rb") as stat:
            if stat.read().rpartition(b")")[2].split()[0] in (b"S", b"Z"):
                return
        time.sleep(0.01)


class terminal_case(harness.tevrask_case):
    def start_on_terminal(self, *args, env=COLOURS, locale="C.UTF-8", cwd=None, ignored=()):
        """Starts tevrask in its own session with a pseudo-terminal as its standard input, output
        and error, and the `ignored` signals ignored; returns its process id and the terminal's
        other end."""
        pid, fd = pty.fork()
        if pid == 0:
            try:
                # As from an interactive shell, whatever the test runner was started with.
                for number in (signal.SIGHUP, signal.SIGINT, signal.SIGTERM):
                    signal.signal(number, signal.SIG_IGN if number in ignored else signal.SIG_DFL)
                os.chdir(cwd or self.cwd)
                os.execve(harness.TEVRASK, [harness.TEVRASK, *args],
                          {"PATH": harness.SYSTEM_PATH, "LC_ALL": locale, **env})
            finally:
                os._exit(127)
        return pid, fd

    def finish_on_terminal(self, pid, fd):
        """Reads the rest of the run; returns its wait status and what the terminal received."""
        out = read_terminal(fd)
        os.close(fd)
        _, status = os.waitpid(pid, 0)
        return status, out

    def run_on_terminal(self, *args, **kwargs):
        return self.finish_on_terminal(*self.start_on_terminal(*args, **kwargs))


class colours(terminal_case):
    def test_a_run_shows_each_group_in_its_colour(self):
        self.make_logs(harness.TWENTY)
        status, out = self.run_on_terminal("-d", "logs", "17")
        self.assertEqual(os.waitstatus_to_exitcode(status), 0)
        self.assertEqual(out, received(UTF8_BANNER + INVENTORY + reports(harness.DECEMBER[:3])
                                       + summary(3, 17)))

    def test_names_are_shown_as_they_are_on_the_disk(self):
        # As the board writes them, in lower case; a day on which nobody logged on has no logon
        # list file and only its day log's line.
        names = [name.lower() for name in harness.JANUARY[:3]]
        self.make_logs(names)
        os.unlink(os.path.join(self.logs, harness.lol(names[1])))
        status, out = self.run_on_terminal("-d", "logs", "1")
        self.assertEqual(os.waitstatus_to_exitcode(status), 0)
        self.assertEqual(out, received(UTF8_BANNER + INVENTORY + reports(names[:1])
                                       + [(WHITE, harness.REMOVED_LOGFILE % names[1])]
                                       + summary(2, 1)))

    def test_usage_errors_blink_light_red_after_the_usage_text(self):
        for args, message in (([], harness.NO_DIRECTORY), (["logs"], harness.NO_COUNT)):
            with self.subTest(args=args):
                status, out = self.run_on_terminal(*args)
                self.assertEqual(os.waitstatus_to_exitcode(status), 1)
                self.assertEqual(out, received(UTF8_BANNER + [(STANDARD_OUTPUT, harness.USAGE),
                                                              (BLINKING_LIGHT_RED, message)]))

    def test_quiet_the_terminal_gets_no_clear_and_only_the_error_lines(self):
        self.make_logs(harness.TWENTY)
        os.chmod(os.path.join(self.logs, b"122025.LOG"), 0o444)
        cases = [
            (["-dq", "logs", "17"], 2, [(WHITE, harness.LOGFILE_NOT_REMOVED
                                        % (b"122025.LOG", harness.LEFT_READ_ONLY))]),
            (["-q", "logs", "20"], 0, []),
            (["-q", "logs"], 1, [(STANDARD_OUTPUT, harness.USAGE),
                                 (BLINKING_LIGHT_RED, harness.NO_COUNT)]),
        ]
        for args, want, writes in cases:
            with self.subTest(args=args):
                status, out = self.run_on_terminal(*args)
                self.assertEqual(os.waitstatus_to_exitcode(status), want)
                self.assertEqual(out, shown(writes))

    def test_every_end_leaves_the_terminal_in_its_normal_attributes(self):
        self.make_logs(harness.TWENTY)
        # An activity log that cannot be opened, in a directory of its own, and a month whose
        # archive cannot be read, in another: a night that goes on with a failure.
        blocked = os.path.join(self.cwd, b"blocked")
        os.makedirs(os.path.join(blocked, b"TEVRASK.LOG"))
        broken = os.path.join(self.cwd, b"broken")
        os.makedirs(os.path.join(broken, b"logs"))
        for name, content in ((b"120125.LOG", b"day log"), (b"DECLOG.ZIP", b"not an archive")):
            with open(os.path.join(broken, b"logs", name), "wb") as f:
                f.write(content)
        cases = [
            (["-dl", "logs", "14"], self.cwd, 0),
            (["-?"], self.cwd, 1),
            (["-x"], self.cwd, 1),
            (["logs"], self.cwd, 1),
            (["-dlz", "logs", "14"], self.cwd, 0),
            (["-z", "logs", "1"], broken, 2),
            (["-l", "../logs", "14"], blocked, 1),
        ]
        for args, cwd, want in cases:
            with self.subTest(args=args):
                status, out = self.run_on_terminal(*args, cwd=cwd)
                self.assertEqual(os.waitstatus_to_exitcode(status), want)
                self.assertTrue(out.startswith(CLEAR + b"\x1b[" + LIGHT_BLUE + b"m"))
                self.assertEqual(SGR.findall(out)[-1], RESET)

    def test_a_signal_resets_the_terminal_and_ends_the_run_as_it_would(self):
        # Enough reports to fill the terminal's buffers: once the test stops reading, tevrask
        # waits in a write, most likely one cut short in the middle of a coloured report.
        names = [b"01A%05d.LOG" % n for n in range(4000)]
        cases = [(signal.SIGTERM, False), (signal.SIGTERM, True), (signal.SIGINT, True),
                 (signal.SIGHUP, True)]
        for number, blocked in cases:
            with self.subTest(signal=number.name, blocked=blocked):
                self.make_logs(names, with_lol=False)
                pid, fd = self.start_on_terminal("logs", "1")
                first = read_terminal(fd, until=harness.words(harness.REMOVED_LOGFILE))
                if blocked:
                    wait_until_blocked(pid)
                os.kill(pid, number)
                status, rest = self.finish_on_terminal(pid, fd)
                self.assertEqual(os.waitstatus_to_exitcode(status), -number)
                self.assertTrue(rest.endswith(RESET), rest[-80:])
                self.assertIn(harness.words(harness.REMOVED_LOGFILE), first)
                self.assertGreater(len(self.files()), 1000)

    def test_a_signal_ignored_from_the_start_stays_ignored(self):
        names = [b"01A%05d.LOG" % n for n in range(4000)]
        self.make_logs(names, with_lol=False)
        # As under nohup.
        pid, fd = self.start_on_terminal("logs", "1", ignored=(signal.SIGHUP,))
        read_terminal(fd, until=harness.words(harness.REMOVED_LOGFILE))
        os.kill(pid, signal.SIGHUP)
        status, rest = self.finish_on_terminal(pid, fd)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0)
        self.assertTrue(rest.endswith(shown(summary(len(names) - 1, 1))))
        self.assertEqual(self.files(), [names[-1]])

    def test_no_escape_sequence_unless_the_terminal_may_have_them(self):
        writes = UTF8_BANNER + INVENTORY + reports(harness.JANUARY[:1]) + summary(1, 2)
        cases = [
            ({"TERM": "dumb"}, False),
            ({"TERM": "xterm", "NO_COLOR": "1"}, False),
            ({"TERM": "xterm", "NO_COLOR": ""}, True),
            ({}, True),
        ]
        for env, colours_shown in cases:
            with self.subTest(env=env):
                self.make_logs(harness.JANUARY[:3])
                status, out = self.run_on_terminal("-d", "logs", "2", env=env)
                self.assertEqual(os.waitstatus_to_exitcode(status), 0)
                self.assertEqual(out, received(writes, colours=colours_shown))

    def test_no_escape_sequence_when_the_console_is_a_pipe(self):
        self.make_logs(harness.JANUARY[:3])
        result = self.run_tevrask(b"-d", b"logs", b"2", env={"LC_ALL": "C.UTF-8", **COLOURS},
                                  stdout=subprocess.DEVNULL)
        self.assertEqual(result.status, 0)
        self.assertEqual(result.console, harness.plain(
            harness.BANNER_UTF8 + harness.INVENTORY
            + b"".join(harness.removed_report(harness.JANUARY[0])) + harness.summary(1, 2)))


class standard_output(terminal_case):
    def test_on_a_terminal_the_usage_text_comes_before_the_console_message(self):
        status, out = self.run_on_terminal("logs", env={"TERM": "dumb"}, locale="C")
        # The terminal turns each "\n" into "\r\n".
        self.assertEqual(os.waitstatus_to_exitcode(status), 1)
        self.assertEqual(out, (harness.BANNER + harness.USAGE + harness.NO_COUNT)
                         .replace(b"\n", b"\r\n"))


# Hostile names, how they are shown in a UTF-8 locale and in the C locale.
# Each name, as a terminal shows it in UTF-8 and in the C locale, and as every other channel
# gets it (its control characters "?", its other bytes as they are).
HOSTILE = [
    (b"01\x1b[2J\x1b]0;owned\a.LOG", b"01?[2J?]0;owned?.LOG", b"01?[2J?]0;owned?.LOG",
     b"01?[2J?]0;owned?.LOG"),
    (b"01cr\rshown.LOG", b"01cr?shown.LOG", b"01cr?shown.LOG", b"01cr?shown.LOG"),
    (b"01raw\x9b31m.LOG", b"01raw?31m.LOG", b"01raw?31m.LOG", b"01raw\x9b31m.LOG"),
    (b"01utf8\xc2\x9b31m.LOG", b"01utf8?31m.LOG", b"01utf8?31m.LOG", b"01utf8?31m.LOG"),
    (b"01bad\xff.LOG", b"01bad?.LOG", b"01bad?.LOG", b"01bad\xff.LOG"),
    (b"01del\x7f.LOG", b"01del?.LOG", b"01del?.LOG", b"01del?.LOG"),
    (b"01caf\xc3\xa9.LOG", b"01caf\xc3\xa9.LOG", b"01caf??.LOG", b"01caf\xc3\xa9.LOG"),
]


class file_names(terminal_case):
    def test_names_cannot_drive_the_terminal(self):
        ordered = sorted(HOSTILE)
        cases = [("C.UTF-8", COLOURS, 1, True), ("C", COLOURS, 2, True),
                 ("C.UTF-8", {"TERM": "dumb"}, 1, False)]
        for locale, env, form, colours_shown in cases:
            with self.subTest(locale=locale, env=env):
                self.make_logs([name for name, *_ in HOSTILE] + [b"12zz.LOG"])
                status, out = self.run_on_terminal("-dl", "logs", "1", env=env, locale=locale)
                self.assertEqual(os.waitstatus_to_exitcode(status), 0)
                dot = "\u2219".encode() if locale == "C.UTF-8" else b"\xf9"
                writes = (banner(dot) + INVENTORY + reports(c[form] for c in ordered)
                          + summary(len(HOSTILE), 1))
                self.assertEqual(out, received(writes, colours=colours_shown))
        # The activity log has the names as every channel off a terminal has them.
        log = self.activity_log()
        for *_, logged in HOSTILE:
            self.assertEqual(log.count(harness.as_log(harness.REMOVED_LOGFILE % logged)),
                             len(cases))


# A name that pkzip may not read, and how its message shows it, on a terminal or off one.
UNREADABLE = b"01\x1b]2;PWNED\x07\x1b[31m.TXT"
UNREADABLE_SHOWN = b"01?]2;PWNED??[31m.TXT"
NOBODY = pwd.getpwnam("nobody")


class pkzip_names(terminal_case):
    """pkzip shows names as tevrask's console does, on each of its standard streams that is a
    terminal, and as tevrask's plain lines have them on each that is not."""

    def run_pkzip(self, terminal, locale="C.UTF-8", as_nobody=False):
        """Runs our pkzip with "-ex JANLOG.ZIP 01*.*" in the log directory, each of its standard
        output and error that `terminal` names ("stdout", "stderr") a pseudo-terminal and the
        others pipes; as nobody when `as_nobody`. Returns its exit status, what the terminal
        received and what came through the pipes."""
        program, user = harness.our_pkzip(), {}
        if as_nobody:
            os.chown(self.logs, NOBODY.pw_uid, -1)
            (program,) = harness.copied_for_another_user(self.cwd, program)
            user = {"user": NOBODY.pw_uid, "group": NOBODY.pw_gid, "extra_groups": []}
        controller, device = pty.openpty()
        streams = {name: device if name in terminal else subprocess.PIPE
                   for name in ("stdout", "stderr")}
        run = subprocess.Popen([program, "-ex", "JANLOG.ZIP", "01*.*"], cwd=self.logs,
                               stdin=subprocess.DEVNULL, env={"LC_ALL": locale}, **streams,
                               **user)
        os.close(device)
        shown = read_terminal(controller)
        os.close(controller)
        stdout, stderr = run.communicate(timeout=60)
        return run.returncode, shown, stdout or b"", stderr or b""

    def test_report_lines_show_names_as_the_console_does(self):
        ordered = sorted(HOSTILE)
        changed = (b"01cr\rshown.LOG", b"01utf8\xc2\x9b31m.LOG")

        def lines(form, update):
            out = b""
            for c in ordered:
                if not update:
                    line = harness.ADDING
                else:
                    line = harness.UPDATING if c[0] in changed else harness.UNCHANGED
                out += line % c[form]
            return out

        # Form 3 is the name as a pipe gets it.
        cases = [(("stdout",), "C.UTF-8", 1), (("stdout",), "C", 2), (("stderr",), "C.UTF-8", 3),
                 ((), "C", 3)]
        for terminal, locale, form in cases:
            with self.subTest(terminal=terminal, locale=locale):
                for name in self.files():
                    os.unlink(os.path.join(self.logs, name))
                self.make_logs([name for name, *_ in HOSTILE], with_lol=False)
                for update in (False, True):
                    for name in changed if update else ():
                        self.write(name, b"day log, longer now\r\n")
                    status, shown, stdout, stderr = self.run_pkzip(terminal, locale)
                    self.assertEqual((status, stderr), (0, b""))
                    if "stdout" in terminal:
                        self.assertEqual(stdout, b"")
                        self.assertEqual(shown, lines(form, update).replace(b"\n", b"\r\n"))
                    else:
                        self.assertEqual((shown, stdout), (b"", lines(form, update)))

    def test_messages_show_names_as_the_console_does(self):
        self.make_logs([b"010126.LOG"], with_lol=False)
        self.write(UNREADABLE, b"day log")
        os.chmod(os.path.join(self.logs, UNREADABLE), 0)
        message = harness.MEMBER_LEFT_OUT % (b"JANLOG.ZIP", UNREADABLE_SHOWN,
                                             b"Permission denied")
        # It is left out, and the day log beside it goes in.
        added = harness.ADDING % b"010126.LOG"
        cases = [(("stderr",), message.replace(b"\n", b"\r\n"), added, b""),
                 (("stdout",), added.replace(b"\n", b"\r\n"), b"", message)]
        for terminal, on_terminal, stdout_pipe, stderr_pipe in cases:
            with self.subTest(terminal=terminal):
                for name in (b"JANLOG.ZIP", b".JANLOG.ZIP.lock"):
                    if os.path.exists(os.path.join(self.logs, name)):
                        os.unlink(os.path.join(self.logs, name))
                # Root may read any file: then pkzip runs as nobody, whom the mode keeps out.
                status, shown, stdout, stderr = self.run_pkzip(terminal,
                                                               as_nobody=os.geteuid() == 0)
                self.assertEqual((status, shown, stdout, stderr),
                                 (2, on_terminal, stdout_pipe, stderr_pipe))
                self.assertEqual(self.files(), sorted([b".JANLOG.ZIP.lock", b"010126.LOG",
                                                       b"JANLOG.ZIP", UNREADABLE]))


class waiting(terminal_case):
    def test_a_run_that_waits_for_another_says_so_while_it_waits(self):
        self.make_logs(harness.JANUARY[:2])
        held = os.open(self.logs, os.O_RDONLY)
        try:
            fcntl.flock(held, fcntl.LOCK_EX)
            pid, fd = self.start_on_terminal("logs", "1")
            first = read_terminal(fd, until=harness.WAITING + RESET)
        finally:
            os.close(held)
        status, rest = self.finish_on_terminal(pid, fd)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0)
        wait = [(BLINKING_GREEN, harness.WAITING), (BLINKING_GREEN, harness.ERASER)]
        self.assertEqual(first + rest, received(UTF8_BANNER + wait + INVENTORY
                                                + reports(harness.JANUARY[:1])[:1] + summary(1, 1)))


class screen(terminal_case):
    def final_screen(self, *args):
        status, out = self.run_on_terminal(*args)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0)
        terminal = pyte.Screen(80, 25)
        stream = pyte.ByteStream(terminal)
        stream.feed(b"$ an earlier command\r\nand what it wrote\r\n$ tevrask\r\n")
        stream.feed(out)
        return [line.rstrip() for line in terminal.display]

    def test_what_a_person_sees_after_a_run(self):
        top = harness.screen_lines(harness.BANNER)
        self.make_logs(harness.JANUARY[:4])
        pruned = harness.screen_lines(harness.pruning(harness.JANUARY[:2]) + harness.summary(2, 2))
        # Run again, with nothing to prune: the status lines' row is left blank.
        for lines in (pruned, harness.screen_lines(harness.summary(0, 2))):
            with self.subTest(lines=lines):
                self.assertEqual(self.final_screen("-d", "logs", "2"),
                                 top + lines + [""] * (25 - len(top) - len(lines)))

    def test_off_a_terminal_the_console_is_what_the_screen_shows(self):
        # The same nightly run, once on a terminal and once into a pipe, as cron mails it.
        names = harness.DECEMBER[-2:] + [b"010126.log", b"010226.LOG"]
        self.make_logs(names)
        shown = self.final_screen("-dz", "logs", "1")
        while shown and not shown[-1]:
            shown.pop()
        shutil.rmtree(self.logs)
        os.mkdir(self.logs)
        self.make_logs(names)
        piped = self.run_tevrask(b"-dz", b"logs", b"1", env={"LC_ALL": "C", **COLOURS})
        self.assertEqual(piped.status, 0)
        self.assertEqual([line.rstrip() for line in piped.console.decode().split("\n")[:-1]],
                         shown)
        self.assertIn(harness.screen_lines(harness.REMOVED_LOGON_LIST % (b"010126.log", b"lol"))[0],
                      shown)


if __name__ == "__main__":
    harness.main("--tevrask")
