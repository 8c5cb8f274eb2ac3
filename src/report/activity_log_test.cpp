#include "report/activity_log.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <type_traits>

#include "dos/line_format.h"

namespace {

TEST(activity_log, stores_each_line_end_as_cr_lf) {
  const struct {
    const char* text;
    std::string want;
  } cases[] = {
      {"Filed note 010126.LOG\n", "Filed note 010126.LOG\r\n"},
      {"\nFiled 1 note(s); kept 1\n\n", "\r\nFiled 1 note(s); kept 1\r\n\r\n"},
      {"no line end", "no line end"},
      {"", ""},
      // A carriage return of a name is stored as it is, and its line feed made a line end.
      {"01\r\n.LOG\n", "01\r\r\n.LOG\r\n"},
      {"010126.LOG\b\b\blol\n", "010126.LOG\b\b\blol\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(stored_form(c.text), c.want) << c.text;
}

// The line that `format` makes of `value`, the format checked against the values' types.
template <typename... values>
dos::formatted_text line(std::type_identity_t<dos::line_format<std::decay_t<values>...>> format,
                         const values&... value) {
  return dos::format_line(format, value...);
}

TEST(activity_log, takes_lines_without_the_own_texts_bells_and_with_line_feeds_for_their_ends) {
  const struct {
    dos::formatted_text text;
    const char* want;
  } cases[] = {
      {line("Filed note %s\r\n", "010126.LOG"), "Filed note 010126.LOG\n"},
      {line("Error filing note %s\a\a\r\n", "010126.LOG"), "Error filing note 010126.LOG\n"},
      {line("Filed card %s\b\b\b%s\r\n", "010126.log", "lol"), "Filed card 010126.log\b\b\blol\n"},
      {line("\r\nFiled %zu note(s); kept %zu\r\n", std::size_t{3}, std::size_t{1}),
       "\nFiled 3 note(s); kept 1\n"},
      {line("For use with %s\r\n\n", "the board"), "For use with the board\n\n"},
      {line("v%s \xF9 ", "1.15"), "v1.15 \xF9 "},
      // A carriage return alone stays, and so does each byte of a value.
      {line("a\rb\r"), "a\rb\r"},
      {line("Filed note %s\r\n", "01\xC3\xA9.LOG"), "Filed note 01\xC3\xA9.LOG\n"},
      // A value between a carriage return and a line feed keeps them apart.
      {line("\r%s\n", ""), "\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(log_form(c.text), c.want) << c.want;
}

}  // namespace
