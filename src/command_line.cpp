#include "command_line.h"

#include <limits>

#include "dos/letter_case.h"
#include "platform/arguments.h"
#include "platform/path.h"

namespace {

constexpr unsigned long max_count = std::numeric_limits<std::uint16_t>::max();

bool is_option_prefix(char c) {
  return std::string_view(platform::option_prefixes).find(c) != std::string_view::npos;
}

// An option group: an argument that begins with one of the system's option prefixes.
bool is_option_group(std::string_view arg) { return !arg.empty() && is_option_prefix(arg.front()); }

bool is_skipped_space(char c) { return c == ' ' || c == '\t' || (c >= 10 && c <= 13); }

// The option letter that `c` is, in either case; null for any other character.
const option_letter* option_of(char c) {
  for (const option_letter& option : option_letters) {
    if (dos::upper_case(option.letter) == dos::upper_case(c)) return &option;
  }
  return nullptr;
}

// Applies one option group while the reading goes on (`outcome` is run): its first "?" or
// character that is no option letter ends it. After that only q counts.
void read_options(std::string_view letters, run_settings& settings, command_line_outcome& outcome) {
  for (const char c : letters) {
    const option_letter* const option = option_of(c);
    if (outcome != command_line_outcome::run) {
      if (option != nullptr && option->mode == mode_quiet) settings.mode |= mode_quiet;
    } else if (option != nullptr) {
      settings.mode |= option->mode;
    } else {
      outcome = c == '?' ? command_line_outcome::usage : command_line_outcome::unknown_option;
    }
  }
}

// Takes an argument that is no option group: the directory while none is known, with its form
// given its separator, then the count.
void read_positional(std::string_view arg, run_settings& settings) {
  if (!settings.indir.empty()) {
    settings.no_days_logs = read_count(arg);
    return;
  }
  settings.indir = arg;
  settings.indir_with_separator = settings.indir;
  platform::add_backslash(settings.indir_with_separator);
}

}  // namespace

std::string usage_text() {
  std::string text = std::string("usage: tevrask [") + platform::option_prefixes[0] +
                     "options] <path to log files> <number of logs to keep>\n\n"
                     "options:\n\n";
  for (const option_letter& option : option_letters) {
    text.append(1, option.letter).append(" = ").append(option.effect).append("\n\n");
  }
  return text + "example:\n\ntevrask " + platform::example_directory + " 14\n\n";
}

command_line_reading read_command_line(int argc, const char* const* argv, run_settings& settings) {
  command_line_reading reading{command_line_outcome::run, false};
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (reads_as_foreign_options(arg)) reading.foreign_options = true;
    if (is_option_group(arg)) {
      read_options(arg.substr(1), settings, reading.outcome);
    } else if (reading.outcome == command_line_outcome::run) {
      read_positional(arg, settings);
    }
  }
  if (reading.outcome == command_line_outcome::run && settings.indir.empty()) {
    reading.outcome = command_line_outcome::no_directory;
  } else if (reading.outcome == command_line_outcome::run && settings.no_days_logs == 0) {
    reading.outcome = command_line_outcome::no_count;
  }
  return reading;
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
  if (is_option_prefix('/') || !arg.starts_with('/') ||
      arg.find_first_not_of('/') == std::string_view::npos)
    return false;
  for (const char c : arg) {
    if (c != '/' && c != '?' && option_of(c) == nullptr) return false;
  }
  return true;
}
