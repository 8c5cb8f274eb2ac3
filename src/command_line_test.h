#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "command_line.h"

// What the command line tests of each system share; each system's tables are its own
// (command_line-posix_test.cpp, command_line-win32_test.cpp).

struct command_line_case {
  std::vector<const char*> args;  // after the program name
  const char* indir;
  command_line_outcome want;
  std::uint16_t no_days_logs;
  std::uint8_t mode;
};

// main's argv for `args`: the program's name, then `args`.
std::vector<const char*> with_program_name(const std::vector<const char*>& args);

// A case's arguments as a failure names them: each in brackets, so that an empty one shows.
std::string shown(const std::vector<const char*>& args);

// Checks that read_command_line gives each case's outcome and settings for its arguments.
void expect_command_lines(std::span<const command_line_case> cases);

// Checks that read_command_line finds q in each case's arguments exactly where it says, whatever
// else the command line comes to.
void expect_quiet(std::span<const std::pair<std::vector<const char*>, bool>> cases);

// Checks that read_command_line gives each case's directory with its separator.
void expect_directories_with_separator(std::span<const std::pair<const char*, const char*>> cases);
