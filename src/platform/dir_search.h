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

// Opens the directory at `path` (the current directory when it is empty) for the searches and
// deletions that follow, so that they all concern that one directory, even if the path comes to
// name another while they run. Returns -1 when it cannot be opened.
int open_directory(const std::string& path);

// Starts a search of `directory` (from open_directory; -1 finds nothing) for the names that match
// the wildcard `pattern` ("*.LOG"). Only plain files match: not directories, symbolic links or
// other special files, and not hidden files (names beginning with "."). Returns true and sets
// ff.ff_name when a first match is found; false when there is none or the directory cannot be
// read.
bool findfirst(int directory, const std::string& pattern, ffblk& ff);

// Moves the search on to its next match; returns false when there are no more.
bool findnext(ffblk& ff);

}  // namespace platform
