#include "dos/console_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <tuple>

namespace {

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
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
};

TEST_F(console_text_locale, names_show_what_is_not_printable_as_question_marks) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  for (const auto& c : name_cases) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    EXPECT_EQ(dos::printable_name(c.name), c.in_utf8) << c.name;
    std::setlocale(LC_CTYPE, "C");
    EXPECT_EQ(dos::printable_name(c.name), c.in_c) << c.name;
  }
}

TEST(console_text, utf8_names_show_what_is_not_printable_as_question_marks_in_any_locale) {
  for (const auto& c : name_cases) EXPECT_EQ(dos::printable_utf8_name(c.name), c.in_utf8) << c.name;
  // A lone surrogate, as a Windows name may hold one, is no character to show.
  EXPECT_EQ(dos::printable_utf8_name("01\xED\xA0\x80.LOG"), "01?.LOG");
}

TEST(console_text, standard_output_off_a_terminal_leaves_the_bells_out) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"\aUnknown option\nusage\n", "", "Unknown option\nusage\n"},
      {"\aUnknown option\nusage\n", "<3>", "<3>Unknown option\nusage\n"},
      {"Error opening/creating %s\a\a\n", "<3>", "<3>Error opening/creating %s\n"},
      {"usage\n\n", "<3>", "usage\n\n"},
      {"no line end\a", "<3>", "<3>no line end"},
  };
  for (const auto& [format, prefix, want] : cases) {
    EXPECT_EQ(dos::without_bells(format, prefix), want) << format;
  }
}

[[gnu::format(printf, 2, 3)]] std::string format_console(bool printable_names, const char* format,
                                                         ...) {
  va_list args;
  va_start(args, format);
  std::string text = dos::vformat_console(format, args, printable_names);
  va_end(args);
  return text;
}

TEST_F(console_text_locale, formats_numbers_and_names_and_makes_only_names_printable) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  const char* name = "01\x1b[2J\r.LOG";
  EXPECT_EQ(format_console(true, "\r\nRemoved %zu day(s) of logs; kept %u\r\n",
                           std::size_t{4000000000}, 65535u),
            "\r\nRemoved 4000000000 day(s) of logs; kept 65535\r\n");
  EXPECT_EQ(format_console(true, "Removed logon list file %s\b\b\bLOL\a\r\n", name),
            "Removed logon list file 01?[2J?.LOG\b\b\bLOL\a\r\n");
  EXPECT_EQ(format_console(false, "%s|%s|100%%", name, ""), "01\x1b[2J\r.LOG||100%");
}

}  // namespace
