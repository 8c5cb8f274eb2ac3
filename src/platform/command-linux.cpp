/*
 * Reads the running executable's path from Linux's /proc link.
 */
#include <limits.h>
#include <unistd.h>

#include <cstddef>

#include "platform/command-posix.h"

namespace platform {

std::string running_program() {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self);
  // readlink truncates silently, so a completely filled buffer counts as failure.
  if (length <= 0 || static_cast<std::size_t>(length) == sizeof self) return {};
  return {self, static_cast<std::size_t>(length)};
}

}  // namespace platform
