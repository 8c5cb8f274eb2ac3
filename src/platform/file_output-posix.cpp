#include "platform/file_output-posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/directory-posix.h"
#include "platform/file_output.h"
#include "platform/path.h"

namespace platform {

struct output_state {
  int fd;
  off_t end;             // where the next append lands, as far as this process knows
  off_t last_block_end;  // the end of the block that held the file's last byte when it was opened
  int synced_fd;  // the same file open with O_DSYNC, for the appends into that block; -1 if none
  bool unflushed = false;  // bytes written through `fd` since the last flush
};

template <>
void closer<output_state>::operator()(output_state* open) const {
  ::close(open->fd);
  if (open->synced_fd >= 0) ::close(open->synced_fd);
  delete open;
}

namespace {

using refusal = open_failure::refusal;

// Without O_NONBLOCK, opening a FIFO for writing waits for a reader, for ever if none comes.
constexpr int append_flags = O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
// Files appear and go between the calls only while other processes race this one.
constexpr int max_attempts = 8;

// The end of the file system's block (as far as st_blksize tells it) that holds the last byte of a
// file of `size` bytes; `size` itself when that block is full or there is none.
off_t end_of_last_block(off_t size, blksize_t block) {
  const off_t whole = block > 0 ? block : 1;
  return (size + whole - 1) / whole * whole;
}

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
// name, so that a name given to it since the look is refused as the look would have refused it;
// `synced`, the same file open with O_DSYNC, when its last block is partly filled.
bool take(scoped_fd& fd, scoped_fd& synced, const struct stat& st, output_file& file,
          open_failure& failure) {
  if (st.st_nlink > 1) return refuse(failure, refusal::several_names);
  // O_APPEND alone clears O_NONBLOCK; the system keeps O_DSYNC, which F_SETFL cannot change.
  if (fcntl(fd.fd, F_SETFL, O_APPEND) != 0 ||
      (synced.fd >= 0 && fcntl(synced.fd, F_SETFL, O_APPEND) != 0)) {
    return system_error(failure);
  }
  file = output_file(
      new output_state{fd.fd, st.st_size, end_of_last_block(st.st_size, st.st_blksize), synced.fd});
  fd.fd = -1;
  synced.fd = -1;
  return true;
}

// Creates the file `name` in the current directory, at which nothing was; false when something
// has come there meanwhile. O_EXCL creates nothing through a link, dangling or not.
bool create(const char* name, output_file& file, open_failure& failure) {
  scoped_fd fd(::openat(AT_FDCWD, name, append_flags | O_CREAT | O_EXCL, 0666));
  if (fd.fd < 0) return errno == EEXIST ? false : system_error(failure);
  struct stat st {};
  if (fstat(fd.fd, &st) != 0) return system_error(failure);
  scoped_fd none(-1);  // a new file has no block on the disk yet
  return take(fd, none, st, file, failure);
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
  if (!same_file(opened, looked)) return false;
  scoped_fd synced(-1);
  if (end_of_last_block(opened.st_size, opened.st_blksize) > opened.st_size) {
    synced.reset(::openat(dir, name.c_str(), append_flags | O_NOFOLLOW | O_DSYNC));
    if (synced.fd < 0) return errno == ENOENT || errno == ELOOP ? false : system_error(failure);
    struct stat again {};
    if (fstat(synced.fd, &again) != 0) return system_error(failure);
    if (!same_file(again, looked)) return false;
  }
  return take(fd, synced, opened, file, failure);
}

// One attempt: looks at `name`, then at each link's target in turn, each through the directory
// that the look before opened. True when it ends, with the file or with `failure`; false when
// another process changed a name in between, so that a new attempt looks at what is there now.
bool try_open(const char* name, output_file& file, open_failure& failure) {
  scoped_fd dir(AT_FDCWD);
  std::string at = name;
  for (int links = 0;; ++links) {
    const scoped_fd looked(open_for_look(dir.fd, at.c_str()));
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
    if (links == links_in_a_path) return refuse(failure, refusal::system_error, ELOOP);
    std::string target;
    if (!read_looked_link(looked.fd, target)) return system_error(failure);
    // A relative target is read in the link's own directory.
    const path_parts parts = split_path(target);
    const std::string next = parts.directory.empty() ? "." : std::string(parts.directory);
    dir.reset(open_for_lookups(dir.fd, next.c_str()));
    if (dir.fd < 0) return system_error(failure);
    at = parts.name.empty() ? "." : std::string(parts.name);
  }
}

// Appends `text` at the end of the file through `fd`, one of its descriptors; a write cut short is
// tried again for the rest. Returns 0 or the errno value of the write that failed, what fitted
// staying.
int append(output_state& file, int fd, std::string_view text) {
  for (std::string_view rest = text; !rest.empty();) {
    const ssize_t written = ::write(fd, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return EIO;  // no progress: the rest would never be written
    rest.remove_prefix(static_cast<std::size_t>(written));
    file.end += written;
    file.unflushed = file.unflushed || fd == file.fd;
  }
  return 0;
}

// Puts on the disk what was appended since the last flush. Returns 0 or the errno value of the
// flush that failed.
int flush(output_state& file) {
  if (!file.unflushed) return 0;
  int flushed;
  do {
    flushed = fdatasync(file.fd);
  } while (flushed != 0 && errno == EINTR);
  if (flushed != 0) return errno;
  file.unflushed = false;
  return 0;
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

// ext4, in its default data=ordered mode with delayed allocation, raises a file's length on the
// disk with the bytes of an append that begins a new block, when they are written back; but an
// append into a block that is on the disk already (the file's last, partly filled by an earlier
// run and flushed or written back since) raises it at the journal's next commit, within seconds,
// while the bytes may stay in memory for much longer: a power cut then leaves zeros where the
// lines were. So each append with bytes in the block that was the file's last at the open is
// flushed at once, a block of lines a run at most, and the later ones, in blocks that this process
// began, wait for the close's flush: a flush after every line would cost a night of many deletions
// dearly. The flush is the write's own (O_DSYNC), so that no moment comes between the write and
// its flush at which the length could reach the disk without the bytes. The system's own write-back
// in the middle of a run (of a file dirty for 30 s, by default) puts the block that is then the
// last on the disk too, and exposes the rest of that block until the next write-back or the close;
// only a run that goes on writing lines for that long meets it. A flush that fails is a write that
// failed: the file may lack what was written.
int write(const output_file& file, std::string_view text) {
  const bool in_last_block = file->end < file->last_block_end && file->synced_fd >= 0;
  return append(*file, in_last_block ? file->synced_fd : file->fd, text);
}

int close(output_file& file) {
  const int flushed = flush(*file);
  file.reset();
  return flushed;
}

}  // namespace platform
