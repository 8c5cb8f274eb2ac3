/*
 * Runs the command line reading against tables of arguments and expected results where only "-"
 * opens an option group, so an argument beginning with "/" is a path. Most cases go through
 * read_command_line into run settings, and the rest call reads_as_foreign_options or usage_text
 * directly. The shared checking helpers come from command_line_test.h, while the tables here hold
 * what depends on this system's prefix and separator.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line_test.h"

// The command line of POSIX systems: options after "-", "/" the separator.

namespace {

// Each row gives the arguments, then the directory, outcome, count and mode bits expected: d is 1,
// l 2, z 4, q 8 and n 16, so "-dlzN" gives 23. What was read before a stop stays: "-d/l" keeps 1,
// and "logs", "14", "-?" keeps both directory and count. An empty argument leaves the directory
// unknown when it comes first, but after the directory it is a count of 0, which a later "14"
// replaces. A lone "-" is a group without letters and changes nothing.
const command_line_case command_line_cases[] = {
    {{}, "", command_line_outcome::no_directory, 0, 0},
    {{"logs"}, "logs", command_line_outcome::no_count, 0, 0},
    {{"logs", "14"}, "logs", command_line_outcome::run, 14, 0},
    {{"/sbbs/data/logs", "14"}, "/sbbs/data/logs", command_line_outcome::run, 14, 0},
    {{"-dlz", "logs", "14"}, "logs", command_line_outcome::run, 14, 7},
    {{"-DLZ", "logs", "14"}, "logs", command_line_outcome::run, 14, 7},
    {{"-d", "-l", "-z", "logs", "14"}, "logs", command_line_outcome::run, 14, 7},
    {{"logs", "-l", "14", "-d"}, "logs", command_line_outcome::run, 14, 3},
    {{"-dd", "-d", "logs", "14"}, "logs", command_line_outcome::run, 14, 1},
    {{"14", "logs"}, "14", command_line_outcome::no_count, 0, 0},
    {{"logs", "14", "20"}, "logs", command_line_outcome::run, 20, 0},
    {{"logs", "14", "0"}, "logs", command_line_outcome::no_count, 0, 0},
    {{"-", "logs", "-", "14"}, "logs", command_line_outcome::run, 14, 0},
    {{"", "logs", "14"}, "logs", command_line_outcome::run, 14, 0},
    {{"logs", "", "14"}, "logs", command_line_outcome::run, 14, 0},
    {{"logs", "14", ""}, "logs", command_line_outcome::no_count, 0, 0},
    {{"  ", "14"}, "  ", command_line_outcome::run, 14, 0},
    {{"-d?", "logs", "14"}, "", command_line_outcome::usage, 0, 1},
    {{"logs", "14", "-?"}, "logs", command_line_outcome::usage, 14, 0},
    {{"-5"}, "", command_line_outcome::unknown_option, 0, 0},
    {{"-d/l", "logs", "14"}, "", command_line_outcome::unknown_option, 0, 1},
    {{"--", "logs", "14"}, "", command_line_outcome::unknown_option, 0, 0},
    {{"-x", "-?"}, "", command_line_outcome::unknown_option, 0, 0},
    {{"-?", "-x"}, "", command_line_outcome::usage, 0, 0},
    {{"-\xc4"}, "", command_line_outcome::unknown_option, 0, 0},
    {{"-dlzq", "logs", "14"}, "logs", command_line_outcome::run, 14, 15},
    {{"-Q", "logs", "14"}, "logs", command_line_outcome::run, 14, 8},
    {{"logs", "14", "-q"}, "logs", command_line_outcome::run, 14, 8},
    {{"/q", "14"}, "/q", command_line_outcome::run, 14, 0},
    {{"-xq"}, "", command_line_outcome::unknown_option, 0, 8},
    {{"-n", "logs", "14"}, "logs", command_line_outcome::run, 14, 16},
    {{"-dlzN", "logs", "14"}, "logs", command_line_outcome::run, 14, 23},
    {{"logs", "-nq", "14"}, "logs", command_line_outcome::run, 14, 24},
    {{"-n?"}, "", command_line_outcome::usage, 0, 16},
    {{"-?n"}, "", command_line_outcome::usage, 0, 0},
    {{"-xn", "logs", "14"}, "", command_line_outcome::unknown_option, 0, 0},
    {{"/n", "14"}, "/n", command_line_outcome::run, 14, 0},
};

TEST(command_line, reads_options_directory_and_count) { expect_command_lines(command_line_cases); }

// The first bad character or "?" stops the other letters but not q, so "-5q" is still quiet. A q
// outside an option group is a directory or a count: "/q" here is a path.
TEST(quiet, found_in_any_option_group_wherever_it_stands) {
  const std::pair<std::vector<const char*>, bool> cases[] = {
      {{"-q", "logs", "14"}, true},
      {{"logs", "14", "-dlzQ"}, true},
      {{"-xq"}, true},
      {{"-q", "-?"}, true},
      {{"-?", "-q"}, true},
      {{"-x", "-?", "-q"}, true},
      {{"-?", "-n", "-dQ", "logs"}, true},
      {{"logs", "-5q"}, true},
      {{"-dlz", "logs", "14"}, false},
      {{"q", "14"}, false},
      {{"/q", "14"}, false},
      {{"logs/-q", "14"}, false},
      {{}, false},
  };
  expect_quiet(cases);
}

// The argument must begin with "/" and hold something besides slashes, so "/" and "//" remain
// directories. One character that is no option letter, "?" or "/" makes it a path: the x of
// "/dlx", the o of "/logs", the space of "/d l".
TEST(foreign_options, a_slash_and_option_letters_read_as_options_of_another_system) {
  const std::pair<const char*, bool> cases[] = {
      {"/dlz", true},    {"/d/l/z", true},
      {"/?", true},      {"/DL", true},
      {"//z", true},     {"/", false},
      {"//", false},     {"/dlx", false},
      {"/logs", false},  {"dlz", false},
      {"-dlz", false},   {"/d l", false},
      {"", false},       {"/sbbs/data/logs", false},
      {"/q", true},      {"/dlzQ", true},
      {"/quiet", false}, {"/n", true},
      {"/dlzn", true},   {"/nx", false},
  };
  for (const auto& [arg, want] : cases) EXPECT_EQ(reads_as_foreign_options(arg), want) << arg;
}

// The check runs on each argument before it is sorted into option group or positional, so it also
// sees "/n" after "-x" has already ended the reading.
TEST(foreign_options, found_in_any_argument) {
  const std::pair<std::vector<const char*>, bool> cases[] = {
      {{"/dl", "logs"}, true},
      {{"logs", "14", "/?"}, true},
      {{"-d", "/z", "logs", "14"}, true},
      {{"-x", "logs", "/n"}, true},
      {{"/sbbs/data/logs", "14"}, false},
      {{"-dl", "logs"}, false},
      {{}, false},
  };
  for (const auto& [args, want] : cases) {
    // Reading starts at argv[1], so the program's name has to fill the first element.
    std::vector<const char*> argv = with_program_name(args);
    // Fresh for each case, because the reading adds to the settings it is given: a directory left
    // from an earlier case would turn the next one's into a count.
    run_settings settings;
    EXPECT_EQ(
        read_command_line(static_cast<int>(argv.size()), argv.data(), settings).foreign_options,
        want)
        << shown(args);
  }
}

// A separator is added only where the text does not already end in "/". A colon or a backslash is
// an ordinary character here, so "C:" and "logs\" get one too.
TEST(command_line, the_directory_is_given_its_separator_as_it_is_read) {
  const std::pair<const char*, const char*> cases[] = {
      {"logs", "logs/"}, {"logs/", "logs/"},    {"/sbbs/data/logs", "/sbbs/data/logs/"},
      {"C:", "C:/"},     {"logs\\", "logs\\/"}, {"  ", "  /"},
  };
  expect_directories_with_separator(cases);
}

// The whole text is in the end-to-end tests' table (tests/harness.py), on each system; here, what
// this system puts in it.
TEST(usage, shows_the_dash_and_a_path_of_the_system) {
  const std::string usage = usage_text();
  EXPECT_NE(usage.find(" [-options] "), std::string::npos) << usage;
  // The example directory already ends in its separator, and the text closes with a blank line
  // after the count.
  EXPECT_TRUE(usage.ends_with(" /sbbs/data/logs/ 14\n\n")) << usage;
}

}  // namespace
