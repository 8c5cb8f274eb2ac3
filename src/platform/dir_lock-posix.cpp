#include <sys/file.h>

#include <cerrno>

#include "platform/dir_lock.h"
#include "platform/directory-posix.h"

namespace platform {

void lock_directory(const directory& dir) {
  int result;
  do {
    result = flock(descriptor(dir), LOCK_EX);
  } while (result != 0 && errno == EINTR);
  // A file system without locks leaves the run unlocked; it goes on as it would alone.
}

bool try_lock_directory(const directory& dir) {
  int result;
  do {
    result = flock(descriptor(dir), LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0 || errno != EWOULDBLOCK;
}

}  // namespace platform
