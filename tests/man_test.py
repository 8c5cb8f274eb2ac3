#!/usr/bin/env python3
"""Manual page tests: each page renders with man-db's man, as a user's `man` would, without a
warning from the formatter, in the C locale and in a UTF-8 one, and is the page of this release;
every line that the programs can say is in its page's table of messages, and every line of those
tables is one that they say."""

import os
import re
import subprocess
import unittest

import harness
from harness import given

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")

SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "EXAMPLES", "COMPATIBILITY",
            "SEE ALSO"]


def load_doc_tables():
    """tools/doc-tables, the program that reads man/tables.txt, as a module."""
    import importlib.machinery
    import importlib.util
    path = os.path.join(SOURCE, "tools", "doc-tables")
    loader = importlib.machinery.SourceFileLoader("doc_tables", path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


def c_formats(path, kinds):
    """The formats of the declarations of `kinds` in the C++ header `path`, their adjacent string
    literals joined and their escapes decoded; a format of a line_entry that ends in no line
    feed is the beginning of the next one's line (the banner's parts)."""
    with open(os.path.join(SOURCE, path), encoding="utf-8") as header:
        text = header.read()
    declaration = re.compile(r"inline constexpr (%s) \w+\{((?:\s*\"(?:[^\"\\]|\\.)*\")+)" % kinds)
    formats, begun = [], ""
    for match in declaration.finditer(text):
        literals = re.findall(r'"((?:[^"\\]|\\.)*)"', match[2])
        value = "".join(literals).encode("latin-1").decode("unicode_escape")
        if match[1].startswith("line_entry") and not value.endswith("\n"):
            begun += value
            continue
        formats.append(begun + value)
        begun = ""
    return formats


def job_formats():
    """The lines that the nightly job says, as formats: its error lines ("tevrask job: ..."), its
    usage line, and its settings' reasons apart, with its variables' values or %s."""
    with open(os.path.join(SOURCE, "job", "nightly"), encoding="utf-8") as job:
        text = job.read()
    paths = dict(re.findall(r"^(\w+)=(/\S+)$", text, re.MULTILINE))

    def format_of(words):
        words = re.sub(r"\$(\w+)|\$\{(\w+)\}",
                       lambda match: paths.get(match[1] or match[2], "%s"), words)
        return re.sub(r"\$\{[^}]*\}", "%s", words).replace("\\n", "\n")
    errors = [format_of("tevrask job: " + words) for words in re.findall(r'\berror "([^"]*)"', text)]
    errors += [format_of(words[2:]) for words in re.findall(r"printf '(%s(?:tevrask job|usage)[^']*)'", text)]
    settings = [format_of(words)
                for words in re.findall(r'refuse_setting "\$\w+" "([^"]*)"', text)]
    refused = re.findall(r'\brefuse "\$1" "([^"]*)"', text)
    return errors, settings, refused


def pattern_of(line):
    """A pattern that the documents' form of the line `line` of a format matches: its values in
    capitals (REASON), or a path."""
    value = r"(?: ?(?:[A-Z][\w.]*|/[\w/.]+))?"
    parts = re.split(r"%(?:s|zu|u)", line)
    # A value at the end may be empty (the banner's last), and the blank before it with it.
    tail = r"\s*" + value if len(parts) > 1 and parts[-1] == "" else ""
    if tail:
        parts = parts[:-2] + [parts[-2].rstrip()]
    return re.compile(value.join(re.escape(part) for part in parts) + tail)


def said_lines(formats):
    """The lines of `formats` as a sysop reads them: without bells and carriage returns, a logon
    list file's name (%s, backspaces, %s) one value, each line of a format apart; the lines that
    are all values (the usage text) left out."""
    lines = []
    for format in formats:
        format = format.replace("%s\b\b\b%s", "%s").replace("\a", "").replace("\r", "")
        format = format.replace("\xf9", "\u2219")
        for line in format.split("\n"):
            if re.sub(r"%(?:s|zu|u)", "", line).strip():
                lines.append(line.strip())
    return lines


def render(page, locale):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": locale, "MANWIDTH": "80"}
    return subprocess.run(["man", "--warnings", "-l", os.path.join(given.man_dir, page)],
                          env=env, capture_output=True, text=True, timeout=60)


class pages(unittest.TestCase):
    def test_each_page_renders_without_warnings(self):
        for page in ("tevrask.1", "pkzip.1"):
            for locale in ("C", "C.UTF-8"):
                with self.subTest(page=page, locale=locale):
                    rendered = render(page, locale)
                    self.assertEqual(rendered.returncode, 0, rendered.stderr)
                    self.assertEqual(rendered.stderr, "")
                    lines = rendered.stdout.splitlines()
                    name = page.split(".")[0]
                    self.assertTrue(lines[0].startswith(name.upper() + "(1)"), lines[0])
                    self.assertIn(f"Tevrask {harness.VERSION}", lines[-1])
                    headings = [line for line in lines if line and not line[0].isspace()]
                    self.assertEqual(headings[1:-1],
                                     SECTIONS[:3] + ["ENVIRONMENT", "FILES"] + SECTIONS[3:])

    def test_quoted_messages_show_whole(self):
        # A word of a quoted message that is also a macro's name (No, Ns, Pa...) is read as that
        # macro unless escaped, and drops out of the page.
        rendered = render("tevrask.1", "C.UTF-8")
        # The page as one line: its line breaks undone, and its words hyphenated there joined.
        text = " ".join(re.sub("\u2010\\s+", "", rendered.stdout).split())
        said = [harness.DIRECTORY_NOT_OPENED % (b"logs", b"No such file or directory"),
                harness.DIRECTORY_NOT_LOCKED % (b"logs", b"No locks available"),
                harness.LOG_NOT_WRITTEN % b"No space left on device",
                harness.PKZIP_NOT_RUN % b"No such file or directory"]
        for message in (harness.plain(line).decode().strip() for line in said):
            with self.subTest(message=message):
                self.assertIn("\u201c%s" % message, text)


class messages(unittest.TestCase):
    """Each page's tables of messages against the lines that the code says: each line of tevrask
    (src/report/lines.h), of pkzip (src/pkzip/messages.h) and of the nightly job in a table, and
    each line of a table one that they say; and the tables as the pages show them."""

    @classmethod
    def setUpClass(cls):
        cls.tables = load_doc_tables().read_tables(os.path.join(SOURCE, "man", "tables.txt"))
        errors, cls.settings, cls.refused = job_formats()
        cls.said = {
            "lines": said_lines(c_formats("src/report/lines.h",
                                          r"line_entry<[^{]*>|status_line|own_words")),
            "pkzip-lines": said_lines(c_formats("src/pkzip/messages.h", r"message<[^{]*>")),
            "job-lines": said_lines(errors),
            "settings-reasons": said_lines(cls.settings)}

    def entries(self, table):
        return [entry["text"].strip() for entry in self.tables[table][1]]

    def test_each_line_said_is_in_a_table_and_each_line_of_a_table_is_said(self):
        for table, said in self.said.items():
            written = self.entries(table)
            self.assertTrue(said)
            for line in said:
                with self.subTest(table=table, said=line):
                    pattern = pattern_of(line)
                    self.assertTrue([entry for entry in written if pattern.fullmatch(entry)])
            for entry in written:
                with self.subTest(table=table, written=entry):
                    self.assertTrue([line for line in said if pattern_of(line).fullmatch(entry)])

    def test_each_reason_said_in_a_line_is_written(self):
        # The reasons that the programs put in a line themselves, in place of the system's.
        with open(os.path.join(SOURCE, "src", "report", "lines.h"), encoding="utf-8") as header:
            reasons = re.findall(r'inline constexpr char \w+\[\] = "([^"]*)";', header.read())
        text = " ".join(" ".join(entry.values()) for table in ("lines", "job-lines")
                        for entry in self.tables[table][1])
        rendered = " ".join(re.sub("\u2010\\s+", "", render("tevrask.1", "C.UTF-8").stdout).split())
        self.assertGreater(len(reasons), 5)
        for reason in reasons + self.refused:
            with self.subTest(reason=reason):
                self.assertTrue(reason in text or reason in rendered)

    def test_the_pages_show_their_tables(self):
        for page, tables in (("tevrask.1", ("lines", "job-lines", "settings-reasons")),
                             ("pkzip.1", ("pkzip-lines",))):
            rendered = render(page, "C.UTF-8").stdout
            text = " ".join(re.sub("\u2010\\s+", "", rendered).split())
            for table in tables:
                for entry in self.entries(table):
                    with self.subTest(page=page, entry=entry):
                        shown = entry.replace("\u2219", "\u00b7").replace("-", "\u2010")
                        self.assertTrue("\u201c%s\u201d" % entry.replace("\u2219", "\u00b7") in text
                                        or "\u201c%s\u201d" % shown in text, entry)


def literal_blocks(path):
    """The literal blocks (.Bd -literal ... .Ed) of the manual page source `path`, each as the
    lines it shows, with this release's version."""
    with open(os.path.join(SOURCE, path), encoding="utf-8") as page:
        text = page.read().replace("@PROJECT_VERSION@", harness.VERSION)
    blocks = re.findall(r"^\.Bd -literal[^\n]*\n(.*?)^\.Ed$", text, re.MULTILINE | re.DOTALL)
    return [block.replace("\\[pc]", "\u2219").splitlines() for block in blocks]


def indented_text(path, lines):
    """Whether the plain text `path` shows `lines` whole, each indented by two spaces."""
    with open(os.path.join(SOURCE, path), encoding="utf-8") as document:
        text = document.read()
    return "\n%s\n" % "\n".join("  " + line if line else "" for line in lines) in text


class samples(harness.tevrask_case):
    """The samples of a night in the documents are what a real night says: a December day log
    and its logon list file that go, a read-only one that cannot, and fourteen to keep."""

    def night(self, options):
        self.make_logs([b"122426.log"])
        self.make_logs([b"122526.log"] + [b"12%02d27.log" % day for day in range(1, 15)],
                       with_lol=False)
        self.make_read_only(os.path.join(self.logs, b"122526.log"))
        result = self.run_tevrask(options, b"logs", b"14")
        self.assertEqual(result.status, 0 if "n" in options else 2, result.console)
        # What follows the banner's two lines and the blank line after them.
        return result.console.decode().splitlines()[3:]

    def test_the_night_and_its_activity_log_are_as_the_samples_show(self):
        console = self.night("-dlz")
        pages = literal_blocks("man/tevrask.1.in")
        self.assertIn(console, pages)
        self.assertTrue(indented_text("docs/README-windows.txt", console), console)
        # The activity log's lines as they print, its backspaces drawn over what they follow.
        log = re.sub(rb".\x08", b"", re.sub(rb"..\x08\x08", b"", re.sub(rb"...\x08\x08\x08", b"",
                                                                     self.activity_log())))
        self.assertTrue(log.endswith(b"\r\n\r\n"))
        # The banner's last blank does not show in a page.
        shown = [line.rstrip(" ") for line in log.decode("cp437").split("\r\n")]
        self.assertIn(shown[:-1], pages)

    def test_the_dry_run_is_as_the_samples_show(self):
        console = self.night("-dlzn")
        self.assertIn(console, literal_blocks("man/tevrask.1.in"))
        self.assertTrue(indented_text("docs/README-windows.txt", console), console)


if __name__ == "__main__":
    harness.main("--man-dir", "--tevrask")
