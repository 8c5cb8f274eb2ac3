#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "platform/dir_lock.h"

namespace platform {

void lock_directory(const std::string& path) {
  // The descriptor stays open for the rest of the run: the end of the process releases the lock.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  int result;
  do {
    result = flock(fd, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  // A file system without locks leaves the run unlocked; it goes on as it would alone.
}

}  // namespace platform
