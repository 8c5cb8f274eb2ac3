#pragma once

#include <memory>
#include <string>

namespace platform {

struct dir_search;
struct dir_search_closer {
  void operator()(dir_search* search) const;
};

// One directory search: the name of the current match and the state of the search.
struct ffblk {
  std::string ff_name;  // the bare name of the current match
  std::unique_ptr<dir_search, dir_search_closer> search;
};

// Starts a search for `path`, a directory followed by a wildcard pattern ("logs/*.LOG"; a path
// without "/" searches the current directory). Only plain files match: not directories,
// symbolic links or other special files, and not hidden files (names beginning with ".").
// Returns true and sets ff.ff_name when a first match is found; false when there is none or the
// directory cannot be read.
bool findfirst(const std::string& path, ffblk& ff);

// Moves the search on to its next match; returns false when there are no more.
bool findnext(ffblk& ff);

}  // namespace platform
