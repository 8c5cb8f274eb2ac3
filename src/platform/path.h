#pragma once

#include <string>
#include <string_view>

namespace platform {

// The system's directory separator.
extern const char separator;

// True when `path` ends in a separator, so that a name written after it is a name in it.
bool ends_in_separator(std::string_view path);

// The path of `name` in the directory `directory`: a separator between them unless the directory
// is empty (the current one) or ends in one already.
std::string join_path(std::string_view directory, std::string_view name);

// A path split after its last separator: the directory as the path gives it, with the separator
// ("logs/"; empty for a bare name), and the name that follows.
struct path_parts {
  std::string_view directory;
  std::string_view name;
};
path_parts split_path(std::string_view path);

}  // namespace platform
