#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file_output.h"

namespace platform {

namespace {

constexpr int append_flags = O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC;

}  // namespace

int open(const char* name) {
  for (;;) {
    const int handle = ::open(name, append_flags);
    if (handle >= 0) {
      // Root may write any file; a read-only file must still refuse, as it does for everyone else.
      struct stat st {};
      if (fstat(handle, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) != 0) {
        return handle;
      }
      ::close(handle);
      return -1;
    }
    if (errno != ENOENT) return -1;
    // A file that this run creates is writable whatever the umask left of its permissions.
    const int created = ::open(name, append_flags | O_CREAT | O_EXCL, 0666);
    if (created >= 0 || errno != EEXIST) return created;
    // Another process created it in between: open that one.
  }
}

void write(int handle, std::string_view text) {
  std::string stored;
  stored.reserve(text.size() + 4);
  for (const char c : text) {
    if (c == '\n') stored += '\r';
    stored += c;
  }
  // A lost or short line is not acted on: the run goes on, and on a full disk what fitted stays.
  [[maybe_unused]] const ssize_t written = ::write(handle, stored.data(), stored.size());
}

void close(int handle) { ::close(handle); }

}  // namespace platform
