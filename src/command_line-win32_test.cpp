/*
 * Checks the command line reading where both "/" and "-" open an option group, so a path written
 * with a leading "/" is taken for options. The tables go through the shared helpers of
 * command_line_test.h, as argument lists with the settings and outcome they should produce. The
 * separator and usage tests cover the backslash form of a path.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line_test.h"

// The command line of Windows, as of MS-DOS: options after "/" or "-", "\" the separator.

namespace {

// In "/sbbs/data/logs" the s is no option letter, so the reading ends as unknown_option with no
// directory and no mode bits. A prefix counts only at the start of an argument: "/d/l" sets d,
// mode 1, and then stops at the second slash.
const command_line_case command_line_cases[] = {
    {{"/dlz", "logs", "14"}, "logs", command_line_outcome::run, 14, 7},
    {{"-dlz", "logs", "14"}, "logs", command_line_outcome::run, 14, 7},
    {{"/d", "/l", "-z", "logs", "14"}, "logs", command_line_outcome::run, 14, 7},
    {{"\\sbbs\\data\\logs\\", "/DL", "14"},
     "\\sbbs\\data\\logs\\",
     command_line_outcome::run,
     14,
     3},
    {{"C:\\sbbs\\logs", "14"}, "C:\\sbbs\\logs", command_line_outcome::run, 14, 0},
    {{"/", "logs", "/", "14"}, "logs", command_line_outcome::run, 14, 0},
    {{"/sbbs/data/logs", "14"}, "", command_line_outcome::unknown_option, 0, 0},
    {{"/d/l", "logs", "14"}, "", command_line_outcome::unknown_option, 0, 1},
    {{"/?"}, "", command_line_outcome::usage, 0, 0},
    {{"logs", "14", "/d?"}, "logs", command_line_outcome::usage, 14, 1},
    {{"/x", "-?"}, "", command_line_outcome::unknown_option, 0, 0},
    {{"logs"}, "logs", command_line_outcome::no_count, 0, 0},
    {{}, "", command_line_outcome::no_directory, 0, 0},
    {{"/dlzq", "logs", "14"}, "logs", command_line_outcome::run, 14, 15},
    {{"/q", "-Q", "logs", "14"}, "logs", command_line_outcome::run, 14, 8},
    {{"/n", "logs", "14"}, "logs", command_line_outcome::run, 14, 16},
    {{"/DLZN", "logs", "14"}, "logs", command_line_outcome::run, 14, 23},
    {{"logs", "-n", "/q", "14"}, "logs", command_line_outcome::run, 14, 24},
};

TEST(command_line, options_begin_with_a_slash_or_a_dash) {
  expect_command_lines(command_line_cases);
}

// "logs\q" begins with no prefix, so its q belongs to the directory.
TEST(quiet, found_after_a_slash_or_a_dash) {
  const std::pair<std::vector<const char*>, bool> cases[] = {
      {{"/q", "logs", "14"}, true}, {{"logs", "14", "-dlzQ"}, true}, {{"/xq"}, true},
      {{"/?", "/q"}, true},         {{"/dlz", "logs", "14"}, false}, {{"q", "14"}, false},
      {{"logs\\q", "14"}, false},   {{"/?", "/n", "-dq"}, true},
  };
  expect_quiet(cases);
}

// With "/" among the system's own prefixes, reads_as_foreign_options returns false before it looks
// at the letters.
TEST(foreign_options, none_where_a_slash_begins_options) {
  for (const char* arg :
       {"/dlz", "/d/l/z", "/?", "/DL", "/q", "/n", "-dlz", "\\sbbs\\data\\logs"}) {
    EXPECT_FALSE(reads_as_foreign_options(arg)) << arg;
  }
}

// A trailing backslash or drive colon gets nothing added: "C:" means the drive's current
// directory, and "C:\" would be its root. A trailing "/" does not count as the separator, so
// "logs/" still gets a backslash.
TEST(command_line, the_directory_is_given_its_backslash_as_it_is_read) {
  const std::pair<const char*, const char*> cases[] = {
      {"logs", "logs\\"},
      {"\\sbbs\\data\\logs\\", "\\sbbs\\data\\logs\\"},
      {"C:", "C:"},
      {"logs/", "logs/\\"},
  };
  expect_directories_with_separator(cases);
}

// The whole text is in the end-to-end tests' table (tests/harness.py), on each system; here, what
// this system puts in it.
TEST(usage, shows_the_slash_and_a_path_of_the_system) {
  const std::string usage = usage_text();
  EXPECT_NE(usage.find(" [/options] "), std::string::npos) << usage;
  EXPECT_TRUE(usage.ends_with(" \\sbbs\\data\\logs\\ 14\n\n")) << usage;
}

}  // namespace
