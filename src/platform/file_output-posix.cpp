#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/directory-posix.h"
#include "platform/file_output.h"
#include "platform/path.h"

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

using refusal = open_failure::refusal;

// Without O_NONBLOCK, opening a FIFO for writing waits for a reader, for ever if none comes.
constexpr int append_flags = O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
// A look at what a name holds that opens it neither for reading nor for writing and follows no
// link: no FIFO waits and no device acts, whoever put it there.
constexpr int look_flags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
// Files appear and go between the calls only while other processes race this one.
constexpr int max_attempts = 8;
// As many links as the system itself goes through in one path (Linux's MAXSYMLINKS).
constexpr int max_links = 40;

// A descriptor of open's own, closed when it goes; AT_FDCWD, the current directory, is not.
struct scoped_fd {
  int fd;
  explicit scoped_fd(int open) : fd(open) {}
  scoped_fd(const scoped_fd&) = delete;
  scoped_fd& operator=(const scoped_fd&) = delete;
  ~scoped_fd() { reset(-1); }
  void reset(int open) {
    if (fd >= 0) ::close(fd);
    fd = open;
  }
};

// Each of these ends an attempt, with `failure` set, and returns true.
bool refuse(open_failure& failure, refusal why, int error = 0) {
  failure = {why, error};
  return true;
}

bool system_error(open_failure& failure) { return refuse(failure, refusal::system_error, errno); }

// Takes `fd`, open for appending on a plain file of the status `st`, as the file while that has one
// name, so that a name given to it since the look is refused as the look would have refused it.
bool take(scoped_fd& fd, const struct stat& st, output_file& file, open_failure& failure) {
  if (st.st_nlink > 1) return refuse(failure, refusal::several_names);
  if (fcntl(fd.fd, F_SETFL, O_APPEND) != 0) return system_error(failure);
  file = output_file(new output_state{fd.fd});
  fd.fd = -1;
  return true;
}

// Creates the file `name` in the current directory, at which nothing was; false when something
// has come there meanwhile. O_EXCL creates nothing through a link, dangling or not.
bool create(const char* name, output_file& file, open_failure& failure) {
  scoped_fd fd(::openat(AT_FDCWD, name, append_flags | O_CREAT | O_EXCL, 0666));
  if (fd.fd < 0) return errno == EEXIST ? false : system_error(failure);
  struct stat st {};
  if (fstat(fd.fd, &st) != 0) return system_error(failure);
  return take(fd, st, file, failure);
}

// Opens for appending the file that the look found at `name` in `dir`, of the status `looked`, when
// it is a plain file of one name that its owner may write. Its name is opened again, no link
// followed, and the file taken only when it is the one looked at: false when the name holds
// another file, or none, by then.
bool open_looked(int dir, const std::string& name, const struct stat& looked, output_file& file,
                 open_failure& failure) {
  if (!S_ISREG(looked.st_mode)) return refuse(failure, refusal::not_plain_file);
  if (looked.st_nlink > 1) return refuse(failure, refusal::several_names);
  // Root may write any file; a read-only file must still refuse, as it does for everyone else.
  if ((looked.st_mode & S_IWUSR) == 0) return refuse(failure, refusal::system_error, EACCES);
  scoped_fd fd(::openat(dir, name.c_str(), append_flags | O_NOFOLLOW));
  if (fd.fd < 0) return errno == ENOENT || errno == ELOOP ? false : system_error(failure);
  struct stat opened {};
  if (fstat(fd.fd, &opened) != 0) return system_error(failure);
  return same_file(opened, looked) && take(fd, opened, file, failure);
}

// The target of the link open at `fd`: of that link itself, whatever its name holds by now.
bool read_link(int fd, std::string& target) {
  char buffer[PATH_MAX];
  const ssize_t length = readlinkat(fd, "", buffer, sizeof buffer);
  if (length < 0) return false;
  if (static_cast<std::size_t>(length) == sizeof buffer) {
    errno = ENAMETOOLONG;
    return false;
  }
  target.assign(buffer, static_cast<std::size_t>(length));
  return true;
}

// One attempt: looks at `name`, then at each link's target in turn, each through the directory
// that the look before opened. True when it ends, with the file or with `failure`; false when
// another process changed a name in between, so that a new attempt looks at what is there now.
bool try_open(const char* name, output_file& file, open_failure& failure) {
  scoped_fd dir(AT_FDCWD);
  std::string at = name;
  for (int links = 0;; ++links) {
    const scoped_fd looked(::openat(dir.fd, at.c_str(), look_flags));
    if (looked.fd < 0) {
      // Nothing at the log's own name: it is created there; at a link's target, never.
      if (errno == ENOENT && links == 0) return create(name, file, failure);
      return system_error(failure);
    }
    struct stat st {};
    if (fstat(looked.fd, &st) != 0) return system_error(failure);
    if (!S_ISLNK(st.st_mode)) return open_looked(dir.fd, at, st, file, failure);
    // Another user's link in a directory that user may write would lead root's run anywhere.
    if (st.st_uid != geteuid() && st.st_uid != 0) {
      return refuse(failure, refusal::link_of_another_user);
    }
    if (links == max_links) return refuse(failure, refusal::system_error, ELOOP);
    std::string target;
    if (!read_link(looked.fd, target)) return system_error(failure);
    // A relative target is read in the link's own directory.
    const path_parts parts = split_path(target);
    const std::string next = parts.directory.empty() ? "." : std::string(parts.directory);
    dir.reset(::openat(dir.fd, next.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0) return system_error(failure);
    at = parts.name.empty() ? "." : std::string(parts.name);
  }
}

}  // namespace

output_file open(const char* name, open_failure& failure) {
  output_file file;
  for (int attempt = 0; attempt < max_attempts; ++attempt) {
    if (try_open(name, file, failure)) return file;
  }
  // The names changed under every attempt.
  failure = {refusal::system_error, EAGAIN};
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
