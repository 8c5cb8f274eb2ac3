#pragma once

// pkzip's command line.

#include <string>
#include <vector>

// What a pkzip command line asks for: "pkzip [-e[x|n|f|s|0]] ARCHIVE PATTERN...".
struct pkzip_options {
  int level = 6;  // deflate level from 1 (fastest) to 9 (smallest); 0 stores the files as they are
  std::string archive;
  std::vector<std::string> patterns;
};

// What is wrong with a command line: nothing, an option that pkzip does not take, or too few
// arguments (no archive or no pattern).
enum class options_fault { none, unknown_option, too_few_arguments };

struct options_read {
  options_fault fault = options_fault::none;
  const char* unknown_option = nullptr;  // the argument that is an unknown option
};

// Reads the arguments after the program name. Options come before the archive; every argument
// after it is a pattern.
options_read read_pkzip_options(int argc, const char* const* argv, pkzip_options& options);
