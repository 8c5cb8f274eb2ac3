/*
 * Joins and splits paths as text alone, without asking the file system whether anything exists.
 */
#include "platform/path.h"

namespace platform {

// The same on every system, given its separator rules.

void add_backslash(std::string& directory) {
  if (directory.empty() || !needs_no_separator_after(directory.back())) directory += separator;
}

std::string join_path(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!path.empty()) add_backslash(path);
  path += name;
  return path;
}

path_parts split_path(std::string_view path) {
  std::size_t name_at = path.size();
  while (name_at > 0 && !is_dir_sep(path[name_at - 1])) --name_at;
  // Both parts are views into the caller's characters, so they are valid only while those live.
  // "logs/A" is cut at 5; a bare name is cut at 0.
  return {path.substr(0, name_at), path.substr(name_at)};
}

}  // namespace platform
