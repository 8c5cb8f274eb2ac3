/*
 * Checks how read_command_line and read_count take a program's arguments, and holds the helpers
 * through which further tables of cases are run. A helper puts a program name before a case's
 * arguments, reads them into a fresh run_settings and compares what was filled in, naming the
 * arguments when it fails. The two tests here cover counts and option letters; the helpers below
 * the namespace have external linkage, so other tests can call them with their own tables.
 */
#include "command_line_test.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct count_case {
  const char* arg;
  std::uint16_t want;
};

// A refused argument reads as 0, the same as a typed zero. Values above 65535 must not be cut to
// 16 bits: 70000 would otherwise come out as 4464. A leading 0 does not mean octal, and leading
// zeros do not count towards the limit.
const count_case count_cases[] = {
    {"14", 14},
    {"+14", 14},
    {"14abc", 14},
    {"010", 10},
    {" \t\n\r\v\f14", 14},
    {"65535", 65535},
    {"1", 1},
    {"abc", 0},
    {"", 0},
    {"0x10", 0},
    {"0", 0},
    {"-0", 0},
    {" -5", 0},
    {"-14", 0},
    {"65536", 0},
    {"70000", 0},
    {"131072", 0},
    {"99999999999999999999999", 0},
    {"+-5", 0},
    {"+ 5", 0},
    {"0000000000000000000000014", 14},
};

TEST(count, reads_digits_and_refuses_what_would_wrap) {
  for (const auto& c : count_cases) EXPECT_EQ(read_count(c.arg), c.want) << "[" << c.arg << "]";
}

TEST(command_line, each_option_letter_sets_its_own_bit_in_either_case) {
  std::uint8_t all = 0;
  for (const option_letter& option : option_letters) {
    // `all` gathers the bits of the letters before this one, so two options sharing a bit fail
    // here.
    EXPECT_EQ(all & option.mode, 0) << option.letter;
    all |= option.mode;
    for (const char letter : {option.letter, static_cast<char>(option.letter - 'a' + 'A')}) {
      // argv keeps a pointer into `group`, so the string must live until the reading is done.
      const std::string group = std::string("-") + letter;
      std::vector<const char*> argv = with_program_name({group.c_str(), "logs", "14"});
      run_settings settings;
      const command_line_reading reading =
          read_command_line(static_cast<int>(argv.size()), argv.data(), settings);
      EXPECT_EQ(reading.outcome, command_line_outcome::run) << group;
      EXPECT_EQ(settings.mode, option.mode) << group;
      // The usage text must explain the letter in a paragraph of its own, with the same wording as
      // the option table.
      EXPECT_NE(
          usage_text().find(std::string("\n\n") + option.letter + " = " + option.effect + "\n\n"),
          std::string::npos)
          << group;
    }
  }
}

}  // namespace

std::vector<const char*> with_program_name(const std::vector<const char*>& args) {
  // No null pointer follows the last argument, so readers depend on the count passed with the
  // array.
  std::vector<const char*> argv{"tevrask"};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

std::string shown(const std::vector<const char*>& args) {
  std::string where;
  for (const char* arg : args) where += std::string("[") + arg + "]";
  return where;
}

void expect_command_lines(std::span<const command_line_case> cases) {
  for (const auto& c : cases) {
    std::vector<const char*> argv = with_program_name(c.args);
    run_settings settings;
    const auto got = read_command_line(static_cast<int>(argv.size()), argv.data(), settings);
    const std::string where = shown(c.args);
    EXPECT_EQ(got.outcome, c.want) << where;
    EXPECT_EQ(settings.indir, c.indir) << where;
    EXPECT_EQ(settings.no_days_logs, c.no_days_logs) << where;
    EXPECT_EQ(settings.mode, c.mode) << where;
  }
}

void expect_quiet(std::span<const std::pair<std::vector<const char*>, bool>> cases) {
  for (const auto& [args, want] : cases) {
    std::vector<const char*> argv = with_program_name(args);
    run_settings settings;
    // The outcome is ignored on purpose: q has to be found even in a command line that is refused.
    read_command_line(static_cast<int>(argv.size()), argv.data(), settings);
    EXPECT_EQ((settings.mode & mode_quiet) != 0, want) << shown(args);
  }
}

void expect_directories_with_separator(std::span<const std::pair<const char*, const char*>> cases) {
  for (const auto& [directory, want] : cases) {
    // The empty first argument holds the place of the option group, so the directory comes second
    // and the count third.
    std::vector<const char*> argv = with_program_name({"", directory, "14"});
    run_settings settings;
    read_command_line(static_cast<int>(argv.size()), argv.data(), settings);
    // The directory itself stays as typed; the separator shows up in the other field alone.
    EXPECT_EQ(settings.indir, directory);
    EXPECT_EQ(settings.indir_with_separator, want) << directory;
  }
}
