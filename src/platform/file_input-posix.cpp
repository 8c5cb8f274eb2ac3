#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/directory-posix.h"
#include "platform/file_input.h"

namespace platform {

struct input_state {
  int fd;
  file_stamp stamp;  // as it was opened
};

// A failed close loses nothing: the file was only read.
template <>
void closer<input_state>::operator()(input_state* open) const {
  ::close(open->fd);
  delete open;
}

opening open_input(const directory& dir, const std::string& name, input_file& file, int& error) {
  // O_NONBLOCK: opening a FIFO would wait for a writer, for ever if none comes.
  const int fd =
      openat(descriptor(dir), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return error == ENOENT || error == ELOOP ? opening::no_plain_file : opening::failed;
  }
  file.reset(new input_state{fd, {}});
  struct stat st {};
  if (stat_plain_file(fd, st)) {
    file->stamp = stamp_of_status(st);
    return opening::opened;
  }
  error = errno;
  file.reset();
  return (st.st_mode & S_IFMT) != 0 ? opening::no_plain_file : opening::failed;
}

file_stamp stamp_of(const input_file& file) { return file->stamp; }

std::int64_t read_input(const input_file& file, void* data, std::size_t length, int& error) {
  return read_some(file->fd, data, length, error);
}

std::int64_t read_input_at(const input_file& file, std::uint64_t at, void* data, std::size_t length,
                           int& error) {
  return read_some_at(file->fd, at, data, length, error);
}

bool rewind_input(const input_file& file, int& error) {
  if (::lseek(file->fd, 0, SEEK_SET) == 0) return true;
  error = errno;
  return false;
}

bool flush_to_disk(const directory& dir, const std::string& name, int& error) {
  input_file file;
  switch (open_input(dir, name, file, error)) {
    case opening::opened:
      break;
    case opening::no_plain_file:
      error = ENOENT;
      return false;
    case opening::failed:
      return false;
  }
  // A descriptor open only for reading flushes the file all the same.
  if (fsync(file->fd) == 0 && fsync(descriptor(dir)) == 0) return true;
  error = errno;
  return false;
}

}  // namespace platform
