#pragma once

// What platform's own POSIX sources know of an open directory and its files, beside what they
// share with the system sources of pkzip (directory_access-posix.h).

#include <sys/stat.h>

#include <cstdint>

#include "platform/directory_access-posix.h"
#include "platform/file_deletion.h"

namespace platform {

struct directory_state {
  int fd;
};

inline std::int64_t nanoseconds(const struct timespec& time) {
  return time.tv_sec * 1'000'000'000LL + time.tv_nsec;
}

// The stamp of a plain file of the status `st`.
inline file_stamp stamp_of_status(const struct stat& st) {
  return {st.st_size, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim), identity_of(st)};
}

}  // namespace platform
