#include "platform/path.h"

namespace platform {

const char separator = '/';

bool ends_in_separator(std::string_view path) { return path.ends_with(separator); }

path_parts split_path(std::string_view path) {
  const std::size_t name_at = path.rfind(separator) + 1;  // 0 when there is none
  return {path.substr(0, name_at), path.substr(name_at)};
}

}  // namespace platform
