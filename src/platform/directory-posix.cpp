/*
 * Opens a directory as a file descriptor, which the directory handle owns and closes, and tells by
 * device and inode number whether a path still leads to that directory.
 */
#include "platform/directory-posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

template <>
void closer<directory_state>::operator()(directory_state* open) const {
  ::close(open->fd);
  delete open;
}

int descriptor(const directory& dir) { return dir->fd; }

directory open_directory(const std::string& path, int& error) {
  // O_DIRECTORY makes the open fail for a path that names anything else, and O_CLOEXEC keeps the
  // descriptor out of programs the process executes.
  const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return {};
  }
  return directory(new directory_state{fd});
}

std::optional<file_identity> directory_identity(const directory& dir) {
  struct stat st {};
  if (fstat(descriptor(dir), &st) != 0) return {};
  return identity_of(st);
}

named_directory names_directory(const std::string& path, const directory& dir, int& error) {
  struct stat named {};
  struct stat opened {};
  // stat follows symbolic links, so a link to the directory compares as the directory itself.
  if (stat(path.empty() ? "." : path.c_str(), &named) != 0) {
    // Nothing at the path, or a file where it expects a directory: the directory has gone.
    if (errno == ENOENT || errno == ENOTDIR) return named_directory::other;
    error = errno;
    return named_directory::unknown;
  }
  if (fstat(descriptor(dir), &opened) != 0) {
    error = errno;
    return named_directory::unknown;
  }
  return same_file(named, opened) ? named_directory::same : named_directory::other;
}

}  // namespace platform
