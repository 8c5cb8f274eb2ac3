#pragma once

// Paths: the system's separator rules, and the joins and splits written once on top of them.

#include <string>
#include <string_view>

namespace platform {

// The system's directory separator.
extern const char separator;

// The rule of add_backslash: true when a directory whose last character is `c` takes a name
// written after it as a name in it, with no separator added. The system's separator; on Windows
// also a drive's colon ("C:" names the current directory of drive C), but never "/" there, so that
// "logs/" becomes "logs/\".
bool needs_no_separator_after(char c);

// The rule of split_path, as the system's functions read a path: true when a path's name may
// begin after `c`. The system's separator; on Windows also "/", which its functions take for "\",
// and a drive's colon.
bool is_dir_sep(char c);

// Gives the directory `directory` its separator: appends the system's separator unless its last
// character needs none (needs_no_separator_after); an empty one becomes the separator alone.
void add_backslash(std::string& directory);

// The path of `name` in the directory `directory`: the directory given its separator by
// add_backslash, unless it is empty (the current directory), then the name.
std::string join_path(std::string_view directory, std::string_view name);

// A path split after its last separator (is_dir_sep): the directory as the path gives it, with the
// separator ("logs/"; empty for a bare name), and the name that follows.
struct path_parts {
  std::string_view directory;
  std::string_view name;
};
path_parts split_path(std::string_view path);

}  // namespace platform
