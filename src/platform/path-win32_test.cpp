/*
 * Checks the two separator predicates character by character, then the functions built on them:
 * split_path, which follows is_dir_sep, and add_backslash, which follows needs_no_separator_after.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>

#include "platform/path.h"

// The separator rules of Windows: "\" and a drive's colon end a directory for add_backslash;
// split_path takes "/" for "\" too, as the system's functions do.

namespace {

TEST(path, slash_begins_a_name_but_gets_a_backslash_after_it) {
  // "/" is the character on which the two rules differ, so a swap of the predicates would show in
  // its row.
  const std::tuple<char, bool, bool> cases[] = {
      {'\\', true, true}, {':', true, true}, {'/', false, true}, {'a', false, false}};
  for (const auto& [c, no_separator_after, dir_sep] : cases) {
    EXPECT_EQ(platform::needs_no_separator_after(c), no_separator_after) << c;
    EXPECT_EQ(platform::is_dir_sep(c), dir_sep) << c;
  }
}

TEST(path, a_path_splits_after_a_slash_or_a_drive_colon) {
  // The last separator of whatever kind decides: the third path splits after the backslash behind
  // "sub", and the mixed separators before it stay as they were given.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"logs/01*.*", "logs/", "01*.*"},
      {"C:01*.*", "C:", "01*.*"},
      {"C:\\logs/sub\\JANLOG.ZIP", "C:\\logs/sub\\", "JANLOG.ZIP"},
      {"a\\b/", "a\\b/", ""},
  };
  for (const auto& [path, directory, name] : cases) {
    const platform::path_parts parts = platform::split_path(path);
    EXPECT_EQ(parts.directory, directory) << path;
    EXPECT_EQ(parts.name, name) << path;
  }
}

TEST(add_backslash, appends_one_backslash_unless_there_is_one_or_a_drive_colon) {
  // "C:" must stay bare, since "C:\" would mean the root of the drive instead of its current
  // directory.
  const std::pair<const char*, const char*> cases[] = {
      {"logs", "logs\\"},       {"logs\\", "logs\\"}, {"C:", "C:"},
      {"C:\\", "C:\\"},         {"logs/", "logs/\\"}, {"\\\\server\\share", "\\\\server\\share\\"},
      {"logs\\\\", "logs\\\\"},
  };
  for (const auto& [in, want] : cases) {
    std::string str = in;
    platform::add_backslash(str);
    EXPECT_EQ(str, want) << in;
  }
}

}  // namespace
