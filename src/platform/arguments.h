#pragma once

// The command line as this system gives it: the arguments and the option prefixes.

#include <string>
#include <vector>

namespace platform {

// The characters that begin a group of option letters on this system's command lines, the first
// of them the one that the usage text shows: "-" on POSIX systems; "/" and "-" on Windows, as on
// MS-DOS.
extern const char option_prefixes[];

// The log directory of the usage text's example, in the form of this system's paths.
extern const char example_directory[];

// The arguments that main was given, program name first, each in UTF-8 where the system has
// another encoding for them; on POSIX systems, the bytes as they are.
std::vector<std::string> arguments(int argc, char** argv);

}  // namespace platform
