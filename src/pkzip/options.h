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

inline constexpr char pkzip_usage[] = "usage: pkzip [-e[x|n|f|s|0]] archive.zip pattern...\n";

// Reads the arguments after the program name. Options come before the archive; every argument
// after it is a pattern. Returns an error message, or an empty text when the line is good.
std::string read_pkzip_options(int argc, const char* const* argv, pkzip_options& options);
