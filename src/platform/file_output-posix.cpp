#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/directory-posix.h"
#include "platform/file_output.h"

namespace platform {

struct output_state {
  int fd;
};

template <>
void closer<output_state>::operator()(output_state* open) const {
  ::close(open->fd);
  delete open;
}

namespace {

// Without O_NONBLOCK, opening a FIFO for writing waits for a reader, for ever if none comes.
constexpr int append_flags = O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
// Files appear and go between the calls only while other processes race this one.
constexpr int max_attempts = 8;

// `handle` ready for writing, or empty (and closed) when it is no plain file that its owner may
// write.
output_file checked(int handle, bool created) {
  struct stat st {};
  // Root may write any file; a read-only file must still refuse, as it does for everyone else. A
  // file that this run creates is writable whatever the umask left of its permissions.
  if (stat_plain_file(handle, st) && (created || (st.st_mode & S_IWUSR) != 0) &&
      fcntl(handle, F_SETFL, O_APPEND) == 0) {
    return output_file(new output_state{handle});
  }
  ::close(handle);
  return {};
}

}  // namespace

output_file open(const char* name) {
  for (int attempt = 0; attempt < max_attempts; ++attempt) {
    const int handle = ::open(name, append_flags);
    if (handle >= 0) return checked(handle, false);
    if (errno != ENOENT) return {};
    const int created = ::open(name, append_flags | O_CREAT | O_EXCL, 0666);
    if (created >= 0) return checked(created, true);
    if (errno != EEXIST) return {};
    // Something is at the name that the first open could not reach: a dangling symbolic link,
    // which is refused, or a file that another process created in between, which is opened.
    struct stat st {};
    if (lstat(name, &st) == 0 && S_ISLNK(st.st_mode)) return {};
  }
  return {};
}

int write(const output_file& file, std::string_view text) {
  for (std::string_view rest = text; !rest.empty();) {
    const ssize_t written = ::write(file->fd, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return EIO;  // no progress: the rest would never be written
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace platform
