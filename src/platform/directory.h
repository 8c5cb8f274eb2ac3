#pragma once

#include <memory>
#include <string>

namespace platform {

// An open directory. What the system holds for it is known only to the platform's own sources.
struct directory_state;
struct directory_closer {
  void operator()(directory_state* state) const;
};
// Closed when it goes; empty when the directory could not be opened.
using directory = std::unique_ptr<directory_state, directory_closer>;

// Opens the directory at `path` (the current directory when it is empty) for the searches and
// deletions that follow, so that they all concern that one directory, even if the path comes to
// name another while they run. Returns an empty handle, with `error` set to the system's error
// code (an errno value), when it cannot be opened.
directory open_directory(const std::string& path, int& error);

// The identity of `dir` as "DEVICE:INODE", two decimal numbers that stay the same whatever its
// path is made to name.
std::string directory_identity(const directory& dir);

// True when `path`, its symbolic links followed, still names `dir`.
bool names_directory(const std::string& path, const directory& dir);

}  // namespace platform
