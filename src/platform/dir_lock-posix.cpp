#include <sys/file.h>

#include <cerrno>

#include "platform/dir_lock.h"
#include "platform/directory-posix.h"

namespace platform {

namespace {

lock_result take(const directory& dir, int operation) {
  int result;
  do {
    result = flock(descriptor(dir), operation);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return {lock_outcome::taken};
  // Only a try is answered "would block" for a lock that another holds; a wait that ends so has
  // not got the lock.
  if (errno == EWOULDBLOCK && (operation & LOCK_NB) != 0) return {lock_outcome::held_by_another};
  // ENOLCK on a file system without locks too: a run that went on unlocked could delete what
  // another run has listed.
  return {lock_outcome::failed, errno};
}

}  // namespace

lock_result lock_directory(const directory& dir) { return take(dir, LOCK_EX); }

lock_result try_lock_directory(const directory& dir) { return take(dir, LOCK_EX | LOCK_NB); }

}  // namespace platform
