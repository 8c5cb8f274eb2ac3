#include "platform/path.h"

namespace platform {

// The same on every system, given its separators.
std::string join_path(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!path.empty() && !ends_in_separator(path)) path += separator;
  path += name;
  return path;
}

}  // namespace platform
