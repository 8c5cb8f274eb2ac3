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

directory open_directory(const std::string& path, int& error) {
  const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return {};
  }
  return directory(new directory_state{fd});
}

std::string directory_identity(const directory& dir) {
  struct stat st {};
  if (fstat(descriptor(dir), &st) != 0) return {};
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

bool names_directory(const std::string& path, const directory& dir) {
  struct stat named {};
  struct stat opened {};
  return stat(path.empty() ? "." : path.c_str(), &named) == 0 &&
         fstat(descriptor(dir), &opened) == 0 && named.st_dev == opened.st_dev &&
         named.st_ino == opened.st_ino;
}

}  // namespace platform
