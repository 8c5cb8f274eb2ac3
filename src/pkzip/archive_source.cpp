#include "pkzip/archive_source.h"

#include <algorithm>

namespace {

zip_int64_t io_failure(archive_io& io, int code, int error) {
  zip_error_set(&io.error, code, error);
  if (code == ZIP_ER_WRITE) io.write_error = error;
  return -1;
}

// How much of the archive one read takes at least. libzip reads the central directory entry by
// entry, a fixed part and then the names and extra fields, and an entry's local header so too:
// read ahead, each is a copy and not a system call, and the central directory of a month of
// twenty years comes in one read.
constexpr std::size_t read_ahead = std::size_t{1} << 18;

zip_int64_t io_read(archive_io& io, void* data, zip_uint64_t length) {
  if (!io.in) return 0;
  auto* const into = static_cast<char*>(data);
  zip_uint64_t done = 0;
  while (done < length) {
    const std::uint64_t at = io.read_at;
    if (at >= io.ahead_at && at < io.ahead_at + io.ahead.size()) {
      const std::size_t from = at - io.ahead_at;
      const std::size_t count =
          std::min(static_cast<std::size_t>(length - done), io.ahead.size() - from);
      std::copy_n(io.ahead.data() + from, count, into + done);
      done += count;
      io.read_at += count;
      continue;
    }
    int error = 0;
    std::int64_t got = 0;
    if (length - done >= read_ahead) {
      got = read_archive(io.in, at, into + done, length - done, error);
      if (got > 0) {
        done += static_cast<std::uint64_t>(got);
        io.read_at += static_cast<std::uint64_t>(got);
      }
    } else {
      io.ahead.resize(read_ahead);
      got = read_archive(io.in, at, io.ahead.data(), io.ahead.size(), error);
      io.ahead.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
      io.ahead_at = at;
    }
    if (got < 0) return io_failure(io, ZIP_ER_READ, error);
    if (got == 0) break;
  }
  return static_cast<zip_int64_t>(done);
}

// How much libzip's writes are gathered into one: it writes each header, name and extra field,
// and the data in pieces, each of which would be a system call of its own.
constexpr std::size_t write_behind = std::size_t{1} << 18;

bool write_behind_bytes(archive_io& io) {
  int error = 0;
  const bool written = write_copy(io.out, io.behind_at, io.behind.data(), io.behind.size(), error);
  io.behind.clear();
  if (!written) io_failure(io, ZIP_ER_WRITE, error);
  return written;
}

zip_int64_t io_write(archive_io& io, const void* data, zip_uint64_t length) {
  const bool follows = io.write_at == io.behind_at + io.behind.size();
  if (!io.behind.empty() && (!follows || io.behind.size() + length > write_behind) &&
      !write_behind_bytes(io)) {
    return -1;
  }
  if (length >= write_behind) {
    int error = 0;
    if (!write_copy(io.out, io.write_at, data, length, error)) {
      return io_failure(io, ZIP_ER_WRITE, error);
    }
  } else {
    if (io.behind.empty()) io.behind_at = io.write_at;
    io.behind.append(static_cast<const char*>(data), length);
  }
  io.write_at += length;
  io.written = std::max(io.written, io.write_at);
  return static_cast<zip_int64_t>(length);
}

zip_int64_t io_flush(archive_io& io) {
  if (!io.behind.empty() && !write_behind_bytes(io)) return -1;
  int error = 0;
  return flush_copy(io.out, error) ? 0 : io_failure(io, ZIP_ER_WRITE, error);
}

zip_int64_t seek(archive_io& io, std::uint64_t& at, std::uint64_t size, void* data,
                 zip_uint64_t length) {
  const zip_int64_t to = zip_source_seek_compute_offset(at, size, data, length, &io.error);
  if (to < 0) return -1;
  at = static_cast<std::uint64_t>(to);
  return 0;
}

// A seek outside the archive, where the central directory of a damaged archive can send libzip,
// fails as a read past its end, which it is, rather than as libzip's invalid argument.
zip_int64_t seek_in(archive_io& io, void* data, zip_uint64_t length) {
  if (seek(io, io.read_at, io.in_size, data, length) == 0) return 0;
  return io_failure(io, ZIP_ER_EOF, 0);
}

}  // namespace

zip_int64_t archive_source(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto& io = *static_cast<archive_io*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      io.read_at = 0;
      return 0;
    case ZIP_SOURCE_READ:
      return io_read(io, data, length);
    case ZIP_SOURCE_SEEK:
      return seek_in(io, data, length);
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(io.read_at);
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = io.in_size;
      st->valid |= ZIP_STAT_SIZE;
      return sizeof *st;
    }
    case ZIP_SOURCE_BEGIN_WRITE:
      io.write_at = io.written = 0;
      io.behind.clear();
      return 0;
    case ZIP_SOURCE_WRITE:
      return io_write(io, data, length);
    case ZIP_SOURCE_SEEK_WRITE:
      return seek(io, io.write_at, io.written, data, length);
    case ZIP_SOURCE_TELL_WRITE:
      return static_cast<zip_int64_t>(io.write_at);
    case ZIP_SOURCE_COMMIT_WRITE:
      return io_flush(io);
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_ROLLBACK_WRITE:  // the caller removes the copy
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&io.error, data, length);
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_WRITABLE;
    default:
      // ZIP_SOURCE_REMOVE among them: an update always leaves the archive at least one entry.
      zip_error_set(&io.error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}
