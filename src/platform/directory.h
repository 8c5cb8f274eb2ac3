#pragma once

// An open directory, in which the run's searches and deletions are done, and its identity.

#include <optional>
#include <string>

#include "platform/file_identity.h"
#include "platform/handle.h"

namespace platform {

// An open directory.
struct directory_state;
using directory = handle<directory_state>;

// Opens the directory at `path` (the current directory when it is empty) for the searches and
// deletions that follow, so that they all concern that one directory, even if the path comes to
// name another while they run (on Windows it is held so that it cannot be renamed or replaced
// meanwhile). Returns an empty handle, with `error` set to the system's error code as an errno
// value, when it cannot be opened.
directory open_directory(const std::string& path, int& error);

// The identity of `dir`; nothing when the system cannot tell it (on Windows, GetLastError then
// says why).
std::optional<file_identity> directory_identity(const directory& dir);

// What `path` names, its symbolic links followed, when it is looked at again.
enum class [[nodiscard]] named_directory{
    same,     // `dir` itself
    other,    // another file or directory, or nothing
    unknown,  // the look failed
};

// Tells whether `path` still names `dir`; when the look fails, sets `error` to the system's error
// code as an errno value.
named_directory names_directory(const std::string& path, const directory& dir, int& error);

}  // namespace platform
