#pragma once

// What a POSIX system source of either program takes from platform: the descriptor of a directory
// that platform opened, in which it works through the system's *at calls, and the looks at the
// files in it and the reads of them that every such source makes the same way.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "platform/directory.h"
#include "platform/file_identity.h"

namespace platform {

// The descriptor of the open directory `dir`, which stays its own: closed when `dir` goes.
int descriptor(const directory& dir);

// The status of the open file `fd`; false when the file is not a plain one, or when the status
// cannot be had, `st` then all zero (no file type) and errno set.
inline bool stat_plain_file(int fd, struct stat& st) {
  if (fstat(fd, &st) == 0) return S_ISREG(st.st_mode);
  st = {};
  return false;
}

// The status of `name` in the directory `dir`, a symbolic link not followed; false as for
// stat_plain_file, or when there is no file of that name.
inline bool stat_plain_file_at(int dir, const char* name, struct stat& st) {
  if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0) return S_ISREG(st.st_mode);
  st = {};
  return false;
}

// Reads up to `length` bytes of the open file `fd` into `data`, on from the last read, again when
// a signal interrupts the read; returns how many (0 at its end), or -1 with `error` set to errno.
inline std::int64_t read_some(int fd, void* data, std::size_t length, int& error) {
  ssize_t got;
  do {
    got = ::read(fd, data, length);
  } while (got < 0 && errno == EINTR);
  if (got < 0) error = errno;
  return got;
}

// Reads up to `length` bytes of the open file `fd` from `at` into `data`, as read_some reads them.
inline std::int64_t read_some_at(int fd, std::uint64_t at, void* data, std::size_t length,
                                 int& error) {
  ssize_t got;
  do {
    got = ::pread(fd, data, length, static_cast<off_t>(at));
  } while (got < 0 && errno == EINTR);
  if (got < 0) error = errno;
  return got;
}

// Which file the status `st` is of.
inline file_identity identity_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

inline bool same_file(const struct stat& a, const struct stat& b) {
  return identity_of(a) == identity_of(b);
}

}  // namespace platform
