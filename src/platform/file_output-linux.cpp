/*
 * Looks at names through O_PATH descriptors, so that try_open can check each symbolic link before
 * it follows it.
 */
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "platform/file_output-posix.h"

namespace platform {

// Linux's MAXSYMLINKS.
const int links_in_a_path = 40;

int open_for_look(int dir, const char* name) {
  // With O_PATH, O_NOFOLLOW gives a descriptor of the link itself instead of failing with ELOOP.
  return ::openat(dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

bool read_looked_link(int fd, std::string& target) {
  char buffer[PATH_MAX];
  // An empty name reads the link that `fd` is open on.
  const ssize_t length = readlinkat(fd, "", buffer, sizeof buffer);
  if (length < 0) return false;
  // readlinkat cuts a longer target short without an error, so a full buffer may hold only part of
  // one.
  if (static_cast<std::size_t>(length) == sizeof buffer) {
    errno = ENAMETOOLONG;
    return false;
  }
  target.assign(buffer, static_cast<std::size_t>(length));
  return true;
}

int open_for_lookups(int dir, const char* path) {
  // O_DIRECTORY makes anything but a directory fail here, with ENOTDIR.
  return ::openat(dir, path, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace platform
