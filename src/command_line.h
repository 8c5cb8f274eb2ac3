#pragma once

// The command line of tevrask: its reading into the run settings, the usage text, and what is
// read of it before it is checked (quiet, options in the form of another system).

#include <cstdint>
#include <string>
#include <string_view>

#include "run_settings.h"

// The usage text, with this system's option prefix and its form of a path in the example.
std::string usage_text();

enum class command_line_outcome {
  run,             // settings hold a directory and a count
  usage,           // "?" in an option group
  unknown_option,  // any other character in an option group that is not an option letter
  no_directory,
  no_count,
};

// Reads the arguments after the program name into `settings`, one by one. An argument beginning
// with one of the system's option prefixes (platform/arguments.h) is a group of option letters; the
// first that is not one ends the reading. Any other argument is the directory while none is known,
// and the count after that (the last one wins).
command_line_outcome read_command_line(int argc, const char* const* argv, run_settings& settings);

// True when any option group of the arguments after the program name holds "q" in either case,
// wherever it stands: after a "?" or a character that ends the reading too, so that a run is quiet
// from its first line, before the command line is checked.
bool asks_for_quiet(int argc, const char* const* argv);

// True when any argument after the program name reads as a group of options of another system
// (reads_as_foreign_options).
bool holds_foreign_options(int argc, const char* const* argv);

// Reads a count: blanks, tabs and the control characters 10 to 13 skipped, one optional sign,
// decimal digits up to the first other character. Returns 0, which no run accepts, for a text
// without digits and for a value that is 0, negative or above 65535: a count is never wrapped.
std::uint16_t read_count(std::string_view arg);

// True when `arg` reads as a group of options in the form of another system, where they begin
// with "/" ("/dlz", "/d/l/z", "/?"): a "/" followed only by option letters, "?" and "/". Never on a
// system whose own options may begin with "/", where such an argument is a group of options.
bool reads_as_foreign_options(std::string_view arg);
