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
  off_t end;               // where the next append lands, as far as this process knows
  off_t last_block_end;    // the end of the block that held the file's last byte when it was opened
  bool unflushed = false;  // bytes written since the last flush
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

// The end of the file system's block (as far as st_blksize tells it) that holds the last byte of a
// file of `size` bytes; `size` itself when that block is full or there is none.
off_t end_of_last_block(off_t size, blksize_t block) {
  const off_t whole = block > 0 ? block : 1;
  return (size + whole - 1) / whole * whole;
}

// `handle` ready for writing, or empty (and closed) when it is no plain file that its owner may
// write.
output_file checked(int handle, bool created) {
  struct stat st {};
  // Root may write any file; a read-only file must still refuse, as it does for everyone else. A
  // file that this run creates is writable whatever the umask left of its permissions.
  if (stat_plain_file(handle, st) && (created || (st.st_mode & S_IWUSR) != 0) &&
      fcntl(handle, F_SETFL, O_APPEND) == 0) {
    return output_file(
        new output_state{handle, st.st_size, end_of_last_block(st.st_size, st.st_blksize)});
  }
  ::close(handle);
  return {};
}

// Appends `text` at the end of the file; a write cut short is tried again for the rest. Returns 0
// or the errno value of the write that failed, what fitted staying.
int append(output_state& file, std::string_view text) {
  for (std::string_view rest = text; !rest.empty();) {
    const ssize_t written = ::write(file.fd, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return EIO;  // no progress: the rest would never be written
    rest.remove_prefix(static_cast<std::size_t>(written));
    file.end += written;
    file.unflushed = true;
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

// ext4, in its default data=ordered mode with delayed allocation, raises a file's length on the
// disk with the bytes of an append that begins a new block, when they are written back; but an
// append into a block that is on the disk already (the file's last, partly filled by an earlier
// run and flushed or written back since) raises it at the journal's next commit, within seconds,
// while the bytes may stay in memory for much longer: a power cut then leaves zeros where the
// lines were. So each append with bytes in the block that was the file's last at the open is
// flushed at once, a block of lines a run at most, and the later ones, in blocks that this process
// began, wait for the close's flush: a flush after every line would cost a night of many deletions
// dearly. The system's own write-back in the middle of a run (of a file dirty for 30 s, by
// default) puts the block that is then the last on the disk too, and exposes the rest of that
// block until the next write-back or the close; only a run that goes on writing lines for that
// long meets it. A flush that fails is a write that failed: the file may lack what was written.
int write(const output_file& file, std::string_view text) {
  const bool in_last_block = file->end < file->last_block_end;
  const int error = append(*file, text);
  const int flushed = in_last_block ? flush(*file) : 0;
  return error != 0 ? error : flushed;
}

int close(output_file& file) {
  const int flushed = flush(*file);
  file.reset();
  return flushed;
}

}  // namespace platform
