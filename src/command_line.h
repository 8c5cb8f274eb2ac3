#pragma once

// The command line of tevrask: its option letters, its reading into the run settings, once, and
// the usage text.

#include <cstdint>
#include <string>
#include <string_view>

#include "run_settings.h"

// An option letter: as the usage text shows it (an option group's letters are read in either
// case), the bit of run_settings::mode that it sets, and the usage text's words for it.
struct option_letter {
  char letter;
  std::uint8_t mode;
  const char* effect;
};

// Every option letter, in the usage text's order: the reading, the usage text and the check for
// options of another system all take them from here.
inline constexpr option_letter option_letters[] = {
    {'d', mode_delete_lol, "delete corresponding .LOL file"},
    {'l', mode_log, "enable log file output"},
    {'z', mode_zip, "PKZIP (must be in PATH or dir) log files"},
    {'q', mode_quiet, "show only errors"},
    {'n', mode_dry_run, "show what would be done, change nothing"},
};

// The usage text, with this system's option prefix and its form of a path in the example.
std::string usage_text();

enum class command_line_outcome {
  run,             // settings hold a directory and a count
  usage,           // "?" in an option group
  unknown_option,  // any other character in an option group that is not an option letter
  no_directory,
  no_count,
};

// What a command line comes to, besides the settings it fills.
struct command_line_reading {
  command_line_outcome outcome;
  // An argument reads as a group of options of another system (reads_as_foreign_options).
  bool foreign_options;
};

// Reads the arguments after the program name into `settings`, once, one by one. An argument
// beginning with one of the system's option prefixes (platform/arguments.h) is a group of option
// letters; the first character of one that is no option letter ends the reading, but for "q",
// which counts wherever it stands, so that a run is quiet from its first line whatever its command
// line comes to. Any other argument is the directory while none is known, and the count after that
// (the last one wins).
command_line_reading read_command_line(int argc, const char* const* argv, run_settings& settings);

// Reads a count: blanks, tabs and the control characters 10 to 13 skipped, one optional sign,
// decimal digits up to the first other character. Returns 0, which no run accepts, for a text
// without digits and for a value that is 0, negative or above 65535: a count is never wrapped.
std::uint16_t read_count(std::string_view arg);

// True when `arg` reads as a group of options in the form of another system, where they begin
// with "/" ("/dlz", "/d/l/z", "/?"): a "/" followed only by option letters, "?" and "/". Never on a
// system whose own options may begin with "/", where such an argument is a group of options.
bool reads_as_foreign_options(std::string_view arg);
