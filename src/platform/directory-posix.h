#pragma once

// What the POSIX sources know of an open directory and ask of the files in it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "platform/directory.h"
#include "platform/file_deletion.h"

namespace platform {

struct directory_state {
  int fd;
};

inline int descriptor(const directory& dir) { return dir->fd; }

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

inline std::int64_t nanoseconds(const struct timespec& time) {
  return time.tv_sec * 1'000'000'000LL + time.tv_nsec;
}

// The stamp of a plain file of the status `st`.
inline file_stamp stamp_of_status(const struct stat& st) {
  return {st.st_size, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim), identity_of(st)};
}

}  // namespace platform
