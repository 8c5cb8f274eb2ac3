#include <sys/file.h>

#include <cerrno>

#include "platform/dir_lock.h"

namespace platform {

void lock_directory(int directory) {
  if (directory < 0) return;
  int result;
  do {
    result = flock(directory, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  // A file system without locks leaves the run unlocked; it goes on as it would alone.
}

}  // namespace platform
