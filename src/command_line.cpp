/*
 * Turns the program's arguments into run settings in one pass from left to right. An option group
 * sets mode bits through read_options; other arguments fill first the directory, then the count
 * through read_count. Only after the last argument are a missing directory and a zero count
 * refused. The searches for quiet and for foreign options walk the arguments on their own and
 * change no settings, so they can run before the reading.
 */
#include "command_line.h"

#include <limits>

#include "dos/letter_case.h"
#include "platform/arguments.h"

namespace {

constexpr unsigned long max_count = std::numeric_limits<std::uint16_t>::max();

bool is_option_prefix(char c) {
  return std::string_view(platform::option_prefixes).find(c) != std::string_view::npos;
}

// An option group: an argument that begins with one of the system's option prefixes.
bool is_option_group(std::string_view arg) { return !arg.empty() && is_option_prefix(arg.front()); }

bool is_skipped_space(char c) { return c == ' ' || c == '\t' || (c >= 10 && c <= 13); }

// Applies one option group; returns `run` unless it holds "?" or a character that is no option
// letter, which ends the reading.
command_line_outcome read_options(std::string_view letters, run_settings& settings) {
  // Bits are set as the letters come, so those before the stopping character stay: "d?" returns
  // usage with the delete bit set. An empty group returns run.
  for (const char c : letters) {
    switch (dos::upper_case(c)) {
      case 'D':
        settings.mode |= mode_delete_lol;
        break;
      case 'L':
        settings.mode |= mode_log;
        break;
      case 'Z':
        settings.mode |= mode_zip;
        break;
      case 'Q':
        settings.mode |= mode_quiet;
        break;
      case '?':
        return command_line_outcome::usage;
      default:
        return command_line_outcome::unknown_option;
    }
  }
  return command_line_outcome::run;
}

}  // namespace

std::string usage_text() {
  return std::string("usage: tevrask [") + platform::option_prefixes[0] +
         "options] <path to log files> <number of logs to keep>\n\n"
         "options:\n\n"
         "d = delete corresponding .LOL file\n\n"
         "l = enable log file output\n\n"
         "z = PKZIP (must be in PATH or dir) log files\n\n"
         "q = show only errors\n\n"
         "example:\n\n"
         "tevrask " +
         platform::example_directory + " 14\n\n";
}

command_line_outcome read_command_line(int argc, const char* const* argv, run_settings& settings) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (is_option_group(arg)) {
      const command_line_outcome outcome = read_options(arg.substr(1), settings);
      if (outcome != command_line_outcome::run) return outcome;
    } else if (settings.indir.empty()) {
      // An empty argument leaves the directory empty, so the next one is tried in its place.
      settings.indir = arg;
    } else {
      // Overwrites the count each time: "logs 14 0" ends with 0 and is refused below.
      settings.no_days_logs = read_count(arg);
    }
  }
  if (settings.indir.empty()) return command_line_outcome::no_directory;
  if (settings.no_days_logs == 0) return command_line_outcome::no_count;
  return command_line_outcome::run;
}

bool asks_for_quiet(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!is_option_group(arg)) continue;
    for (const char c : arg.substr(1)) {
      if (dos::upper_case(c) == 'Q') return true;
    }
  }
  return false;
}

bool holds_foreign_options(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (reads_as_foreign_options(argv[i])) return true;
  }
  return false;
}

std::uint16_t read_count(std::string_view arg) {
  std::size_t i = 0;
  while (i < arg.size() && is_skipped_space(arg[i])) ++i;
  bool negative = false;
  // Takes one sign at most; in "+-5" the minus then ends the digits at once and the count is 0.
  if (i < arg.size() && (arg[i] == '+' || arg[i] == '-')) negative = arg[i++] == '-';
  unsigned long value = 0;
  for (; i < arg.size() && arg[i] >= '0' && arg[i] <= '9'; ++i) {
    value = value * 10 + static_cast<unsigned long>(arg[i] - '0');
    // Checked after each digit, so the value never passes 655359 and cannot overflow: "65536" goes
    // from 6553 to 65536 and returns 0.
    if (value > max_count) return 0;
  }
  return negative ? 0 : static_cast<std::uint16_t>(value);
}

bool reads_as_foreign_options(std::string_view arg) {
  // Slashes alone name a directory, so they are not taken for options.
  if (is_option_prefix('/') || !arg.starts_with('/') ||
      arg.find_first_not_of('/') == std::string_view::npos)
    return false;
  return arg.find_first_not_of("/?dlzqDLZQ") == std::string_view::npos;
}
