#pragma once

#include <string>

namespace platform {

// Deletes the plain file `name` in `directory` (from open_directory). Never deletes a directory,
// a symbolic link or any other special file, nor a read-only file (one whose owner may not write
// it), even for root. Returns true when the file was deleted.
bool remove(int directory, const std::string& name);

}  // namespace platform
