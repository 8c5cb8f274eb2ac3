#include "report/activity_log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(activity_log, stores_each_line_end_as_cr_lf) {
  const struct {
    const char* text;
    std::string want;
  } cases[] = {
      {"Removed logfile 010126.LOG\n", "Removed logfile 010126.LOG\r\n"},
      {"\nRemoved 1 day(s) of logs; kept 1\n\n", "\r\nRemoved 1 day(s) of logs; kept 1\r\n\r\n"},
      {"no line end", "no line end"},
      {"", ""},
      // A carriage return of a name is stored as it is, and its line feed made a line end.
      {"01\r\n.LOG\n", "01\r\r\n.LOG\r\n"},
      {"010126.LOG\b\b\blol\n", "010126.LOG\b\b\blol\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(stored_form(c.text), c.want) << c.text;
}

}  // namespace
