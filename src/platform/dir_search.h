#pragma once

#include <string>

#include "platform/directory.h"
#include "platform/handle.h"

namespace platform {

struct dir_search;

// One directory search: the name of the current match and the state of the search.
struct ffblk {
  std::string ff_name;  // the bare name of the current match
  int ff_error = 0;     // once the search has ended: 0 at the end of the directory, or the
                        // system's error code as an errno value when reading the directory failed
  handle<dir_search> search;
};

// Starts a search of `directory` for the names that match the wildcard
// `pattern` ("*.LOG"). Only plain files match: not directories, symbolic links or other special
// files, and not hidden files (names beginning with "."; on Windows, as the PC's search with
// attribute 0 finds files: no reparse point, and no file with the hidden or system attribute).
// Returns true and sets ff.ff_name when a first match is found; false when there is none or the
// directory cannot be read (ff.ff_error tells which).
bool findfirst(const directory& directory, const std::string& pattern, ffblk& ff);

// Moves the search on to its next match; returns false when there are no more or reading the
// directory failed (ff.ff_error tells which).
bool findnext(ffblk& ff);

}  // namespace platform
