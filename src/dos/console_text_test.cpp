/*
 * Checks the name filters and the forms a line of pieces takes on a terminal and off one. The
 * tables pair input with the exact bytes expected, and a recurring point is that the same byte is
 * obeyed or converted in own text but is plain data in a value. Tests that change the process's
 * locale use a fixture that puts it back, since the C library's character functions depend on it.
 * The last test feeds several writes to one screen_line, because that is where state is carried
 * from call to call.
 */
#include "dos/console_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <string_view>
#include <vector>

namespace {

// `in_utf8` is what a UTF-8 locale shows, and also what printable_utf8_name gives without asking
// the locale; `in_c` is what the "C" locale shows.
struct name_case {
  const char* name;
  const char* in_utf8;
  const char* in_c;
};

const name_case name_cases[] = {
    {"010126.LOG", "010126.LOG", "010126.LOG"},
    {"01\x1b[2J.LOG", "01?[2J.LOG", "01?[2J.LOG"},   // an escape sequence
    {"a\rb\n\t\a.LOG", "a?b???.LOG", "a?b???.LOG"},  // other C0 controls
    {"del\x7Fm.LOG", "del?m.LOG", "del?m.LOG"},
    {"c1\x9Bm.LOG", "c1?m.LOG", "c1?m.LOG"},       // a C1 control as a byte
    {"c1\xC2\x9Bm.LOG", "c1?m.LOG", "c1??m.LOG"},  // a C1 control in UTF-8
    {"caf\xC3\xA9.LOG", "caf\xC3\xA9.LOG", "caf??.LOG"},
    {"\xE2\x88\x99", "\xE2\x88\x99", "???"},
    {"bad\xFF\xFE.LOG", "bad??.LOG", "bad??.LOG"},
    {"cut\xE2\x88", "cut??", "cut??"},        // a character cut short
    {"\xE2\x88x.LOG", "??x.LOG", "??x.LOG"},  // a character broken off
};

class console_text_locale : public testing::Test {
 protected:
  // The locale belongs to the whole process, so it is put back even when an assertion ends a test
  // early.
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
};

TEST_F(console_text_locale, names_show_what_is_not_printable_as_question_marks) {
  // A null result means the system lacks this locale, and the UTF-8 column would then be compared
  // under the wrong one.
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  for (const auto& c : name_cases) {
    // Set again for each case, as the previous one ended in the "C" locale.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    EXPECT_EQ(dos::printable_name(c.name), c.in_utf8) << c.name;
    std::setlocale(LC_CTYPE, "C");
    EXPECT_EQ(dos::printable_name(c.name), c.in_c) << c.name;
  }
}

TEST(console_text, utf8_names_show_what_is_not_printable_as_question_marks_in_any_locale) {
  // No locale is set here, yet the UTF-8 column is expected: the function decodes the bytes
  // itself.
  for (const auto& c : name_cases) EXPECT_EQ(dos::printable_utf8_name(c.name), c.in_utf8) << c.name;
  // A lone surrogate, as a Windows name may hold one, is no character to show.
  EXPECT_EQ(dos::printable_utf8_name("01\xED\xA0\x80.LOG"), "01?.LOG");
}

TEST(console_text, names_lose_their_control_characters_on_every_channel) {
  const struct {
    const char* name;
    const char* want;
  } cases[] = {
      {"010126.LOG", "010126.LOG"},
      {"01\r\n<3>x\t.LOG",
       "01??"
       "<3>x?.LOG"},  // a line of its own, with a journal's priority
      {"01\x1b[2J\x7F.LOG", "01?[2J?.LOG"},
      {"01\xC2\x85\xC2\x9F\xC2\xA0.LOG", "01??\xC2\xA0.LOG"},  // C1 in UTF-8; U+00A0 prints
      {"caf\xC3\xA9 \xE2\x88\x99.LOG", "caf\xC3\xA9 \xE2\x88\x99.LOG"},
      // A name that is not UTF-8 is a code page's bytes: only its C0 and DEL are controls.
      {"01\xC2\x85\x9B\xFF\n.LOG", "01\xC2\x85\x9B\xFF?.LOG"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(dos::name_without_controls(c.name), c.want) << c.name;
}

// Short forms for the two kinds of piece, so that a case reads in the order of its line.
dos::text_piece own(const char* text) { return {text, false}; }
dos::text_piece value(const char* text) { return {text, true}; }

TEST(console_text, standard_output_off_a_terminal_leaves_the_bells_out) {
  // In these cases a bell goes only if it stands in own text, while a priority appears once at the
  // front, however many lines follow.
  const struct {
    dos::formatted_text text;
    const char* priority;
    const char* want;
  } cases[] = {
      {{own("\aUnknown word\nusage\n")}, "", "Unknown word\nusage\n"},
      // The priority goes before the text's first line alone.
      {{own("\aUnknown word\nusage\n")}, "<3>", "<3>Unknown word\nusage\n"},
      {{own("Error opening "), value("NOTES.TXT"), own("\a\a\n")},
       "<3>",
       "<3>Error opening NOTES.TXT\n"},
      {{own("usage\n\n")}, "", "usage\n\n"},
      // A bell is no priority, and a priority needs no bell.
      {{own("no line end\a")}, "", "no line end"},
      {{own("Error without a bell\n")}, "<3>", "<3>Error without a bell\n"},
      // A value's bells and line ends are its own bytes.
      {{own("Error opening "), value("a\nb\a"), own(": reason\a\a\n")},
       "<3>",
       "<3>Error opening a\nb\a: reason\n"},
      {{value("usage\a\n"), own("hint\n")}, "", "usage\a\nhint\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(dos::without_bells(c.text, c.priority), c.want) << c.want;
}

TEST_F(console_text_locale, the_console_form_makes_only_values_printable_and_own_text_utf8) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  const dos::formatted_text text = {own("Filed card "), value("01\x1b[2J\r.LOG"), own("\b\b\b"),
                                    value("LOL"), own("\a\r\n")};
  // The value's escape and carriage return become "?", while the own text's backspaces, bell and
  // line end reach the console, which carries them out.
  EXPECT_EQ(dos::console_form(text, true, dos::printable_name),
            "Filed card 01?[2J?.LOG\b\b\bLOL\a\r\n");
  // One byte, two results: 0xF9 in own text is converted from code page 437 to U+2219, but as a
  // value it is invalid UTF-8 and becomes "?". The "%s" in own text is not read as a format again.
  EXPECT_EQ(dos::console_form({own("v%s \xF9 "), value("\xF9")}, true, dos::printable_utf8_name),
            "v%s \xE2\x88\x99 ?");
  // Without UTF-8 the own text keeps its code page byte, and the lambda hands the value back
  // untouched.
  EXPECT_EQ(dos::console_form({own("\xF9"), value("\xF9")}, false,
                              [](std::string_view name) { return std::string(name); }),
            "\xF9\xF9");
  EXPECT_EQ(dos::joined(text), "Filed card 01\x1b[2J\r.LOG\b\b\bLOL\a\r\n");
}

// A write of plain console text and the priority of its line.
struct plain_write {
  dos::formatted_text text;
  const char* priority;
};

TEST(console_text, plain_text_is_what_a_screen_ends_up_showing_line_by_line) {
  // The overwriting cases can be traced by cell. "Sorting" covers the first seven cells of
  // "Retrieving notes", leaving "ing notes" behind it; "pkzip" covers five cells of "Zipping
  // notes", and the line feed still ends the full line. In "abc\b\bX" the cursor goes from 3 back
  // to 1, so X replaces b. Where three writes give no priority, "<4>" and "<3>" in turn, the line
  // takes "<4>".
  const struct {
    const char* why;
    std::vector<plain_write> writes;  // one after the other on the same screen line
    const char* want;                 // the lines ended
    const char* left;                 // the line not yet ended, as it shows
  } cases[] = {
      {"a line",
       {{{own("Filed note "), value("010126.LOG"), own("\r\n")}, ""}},
       "Filed note 010126.LOG\n",
       ""},
      {"an extension drawn over a name's",
       {{{own("Filed card "), value("010126.log"), own("\b\b\b"), value("lol"), own("\r\n")}, ""}},
       "Filed card 010126.lol\n",
       ""},
      {"an error line, its bells out",
       {{{own("Error filing note "), value("X"), own("\a\a\r\n")}, "<3>"}},
       "<3>Error filing note X\n",
       ""},
      {"a bell marks nothing", {{{own("\aChime\r\n")}, ""}}, "Chime\n", ""},
      {"an error without a bell", {{{own("Error\r\n")}, "<3>"}}, "<3>Error\n", ""},
      {"the summary's blank line",
       {{{own("\r\nFiled 0 notes; kept 0\r\n")}, ""}},
       "\nFiled 0 notes; kept 0\n",
       ""},
      {"a carriage return writes over the start of the line",
       {{{own("Retrieving notes    \r")}, ""}, {{own("Sorting\r")}, ""}},
       "",
       "Sortinging notes    "},
      {"a shorter line over a longer one keeps the longer one's end",
       {{{own("Zipping notes       \r")}, ""}, {{own("pkzip\r\n")}, ""}},
       "pkzipng notes       \n",
       ""},
      {"a backspace at the start of a line stays there", {{{own("\b\bab\r\n")}, ""}}, "ab\n", ""},
      {"a backspace steps back over a cell", {{{own("abc\b\bX\r\n")}, ""}}, "aXc\n", ""},
      {"a line's end waits for its line feed",
       {{{own("Error "), value("X")}, "<3>"}, {{own(" more\r\n")}, ""}},
       "<3>Error X more\n",
       ""},
      {"a priority marks only the line that its text begins on",
       {{{own("\aone\ntwo\n")}, "<3>"}},
       "<3>one\ntwo\n",
       ""},
      {"a line takes the first priority that a text begun on it gives",
       {{{own("a")}, ""}, {{own("b")}, "<4>"}, {{own("c\n")}, "<3>"}},
       "<4>abc\n",
       ""},
      {"a value's control characters are cells, never carried out",
       {{{own("Filed note "), value("a\rb\b\a\nc"), own("\r\n")}, ""}},
       "Filed note a\rb\b\a\nc\n",
       ""},
      {"the own text in UTF-8, the values as they are",
       {{{own("\xF9 "), value("\xF9"), own(" \xF9\r\n")}, ""}},
       "\xE2\x88\x99 \xF9 \xE2\x88\x99\n",
       ""},
      {"text without a line end", {{{own("partial")}, "<3>"}}, "", "partial"},
  };
  for (const auto& c : cases) {
    // A new line for each case, shared by its writes, so that the cursor, the cells and the
    // priority carry over between them.
    dos::screen_line line;
    std::string ended;
    for (const auto& write : c.writes) ended += dos::plain_form(line, write.text, write.priority);
    EXPECT_EQ(ended, c.want) << c.why;
    // Only the cells are compared: a priority waits in its own field until a line feed, which is
    // why "partial" is left without its "<3>".
    EXPECT_EQ(line.cells, c.left) << c.why;
  }
}

}  // namespace
