#pragma once

// What the POSIX sources know of an open directory and ask of the files in it.

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/directory.h"

namespace platform {

struct directory_state {
  int fd;
};

inline int descriptor(const directory& dir) { return dir->fd; }

// The status of the open file `fd`; false when it cannot be had or the file is not a plain one.
inline bool stat_plain_file(int fd, struct stat& st) {
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// The status of `name` in the directory `dir`, a symbolic link not followed; false when it cannot
// be had or there is no plain file of that name.
inline bool stat_plain_file_at(int dir, const char* name, struct stat& st) {
  return fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

}  // namespace platform
