/*
 * Checks the two separator predicates one character at a time, then add_backslash, whose result
 * depends on needs_no_separator_after for the last character.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>

#include "platform/path.h"

// The separator rules of POSIX: "/" alone, for add_backslash and split_path alike.

namespace {

TEST(path, one_separator_ends_a_directory_and_begins_a_name) {
  const std::tuple<char, bool, bool> cases[] = {
      {'/', true, true}, {'\\', false, false}, {':', false, false}, {'a', false, false}};
  for (const auto& [c, no_separator_after, dir_sep] : cases) {
    EXPECT_EQ(platform::needs_no_separator_after(c), no_separator_after) << c;
    EXPECT_EQ(platform::is_dir_sep(c), dir_sep) << c;
  }
}

TEST(add_backslash, appends_one_slash_unless_there_is_one) {
  // Only the last character counts: "C:" and "a\b" gain a slash because neither ends in one,
  // blanks are a name like any other, and "logs//" keeps both slashes.
  const std::pair<const char*, const char*> cases[] = {
      {"logs", "logs/"}, {"logs/", "logs/"}, {"/", "/"},           {"C:", "C:/"},
      {"a\\b", "a\\b/"}, {"  ", "  /"},      {"logs//", "logs//"},
  };
  for (const auto& [in, want] : cases) {
    std::string str = in;
    platform::add_backslash(str);
    EXPECT_EQ(str, want) << in;
  }
}

}  // namespace
