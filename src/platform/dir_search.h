#pragma once

// The search of an open directory for the plain files whose names match a wildcard.

#include <string>

#include "platform/directory.h"
#include "platform/handle.h"

namespace platform {

struct dir_search;

// How a step of a search ends: with a match, at the end of the directory, or with a failure to
// read it, which a caller can never take for the end.
enum class [[nodiscard]] search_result{found, end, failed};

// One directory search: the name of the current match and the state of the search.
struct ffblk {
  std::string ff_name;  // the bare name of the current match
  int ff_errno = 0;     // after search_result::failed: the system's error code as an errno value
  handle<dir_search> search;
};

// Starts a search of `directory` for the names that match the wildcard
// `pattern` ("*.LOG"). Only plain files match: not directories, symbolic links or other special
// files, and not hidden files (names beginning with "."; on Windows, as the PC's search with
// attribute 0 finds files: no reparse point, and no file with the hidden or system attribute).
// Returns found, with ff.ff_name set, when a first match is found; end when there is none; failed,
// with ff.ff_errno set, when the directory cannot be read.
search_result findfirst(const directory& directory, const std::string& pattern, ffblk& ff);

// Moves the search on to its next match: found, with ff.ff_name set; end when there are no more;
// failed, with ff.ff_errno set, when a read of the directory fails. Once a search has ended or
// failed, it stays at its end.
search_result findnext(ffblk& ff);

}  // namespace platform
