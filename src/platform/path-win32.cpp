#include "platform/path.h"

namespace platform {

const char separator = '\\';

// "C:" names the current directory of drive C, so "C:" and a name is a name in it.
bool ends_in_separator(std::string_view path) {
  return path.ends_with(separator) || path.ends_with(':');
}

// The system's functions take "/" for "\" too.
path_parts split_path(std::string_view path) {
  const std::size_t name_at = path.find_last_of("\\/:") + 1;  // 0 when there is none
  return {path.substr(0, name_at), path.substr(name_at)};
}

}  // namespace platform
