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
  int ff_error = 0;     // once the search has ended: 0 at the end of the directory, or the
                        // system's error code (errno) when reading the directory failed
  std::unique_ptr<dir_search, dir_search_closer> search;
};

// Opens the directory at `path` (the current directory when it is empty) for the searches and
// deletions that follow, so that they all concern that one directory, even if the path comes to
// name another while they run. Returns -1, with errno set, when it cannot be opened.
int open_directory(const std::string& path);

// The identity of `directory` (from open_directory) as "DEVICE:INODE", in decimal.
std::string directory_identity(int directory);

// True when `path`, its symbolic links followed, still names `directory` (from open_directory).
bool names_directory(const std::string& path, int directory);

// Starts a search of `directory` (from open_directory) for the names that match the wildcard
// `pattern` ("*.LOG"). Only plain files match: not directories, symbolic links or other special
// files, and not hidden files (names beginning with "."). Returns true and sets ff.ff_name when a
// first match is found; false when there is none or the directory cannot be read (ff.ff_error
// tells which).
bool findfirst(int directory, const std::string& pattern, ffblk& ff);

// Moves the search on to its next match; returns false when there are no more or reading the
// directory failed (ff.ff_error tells which).
bool findnext(ffblk& ff);

}  // namespace platform
