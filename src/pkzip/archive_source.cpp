#include "pkzip/archive_source.h"

#include <algorithm>
#include <new>

namespace {

// How much of the archive one read takes at least: libzip reads it from start to end as it copies
// the entries that stay, and the central directory of a month of twenty years comes in one read.
constexpr std::size_t read_ahead = std::size_t{1} << 18;

zip_int64_t io_failure(archive_io& io, int code, int error) {
  zip_error_set(&io.error, code, error);
  if (code == ZIP_ER_WRITE) io.write_error = error;
  return -1;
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

}  // namespace

archive_io archive_adaptor(const archive_read& in) {
  archive_io io{in};
  if (in) {
    io.bytes.read = [&in](std::uint64_t at, void* data, std::uint64_t length, int& error) {
      return read_archive(in, at, data, length, error);
    };
    io.bytes.size = archive_size(in);
    io.bytes.ahead_size = read_ahead;
  }
  return io;
}

namespace {

zip_int64_t call_source(archive_io& io, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  switch (command) {
    case ZIP_SOURCE_BEGIN_WRITE:
      io.write_at = io.written = 0;
      io.behind.clear();
      return 0;
    case ZIP_SOURCE_WRITE:
      return io_write(io, data, length);
    case ZIP_SOURCE_SEEK_WRITE:
      return seek_within(io.write_at, io.written, data, length, io.error) ? 0 : -1;
    case ZIP_SOURCE_TELL_WRITE:
      return static_cast<zip_int64_t>(io.write_at);
    case ZIP_SOURCE_COMMIT_WRITE:
      return io_flush(io);
    case ZIP_SOURCE_ROLLBACK_WRITE:  // the caller removes the copy
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_WRITABLE;
    default:
      // The reading, and the commands that no archive source answers: ZIP_SOURCE_REMOVE among
      // them, as an update always leaves the archive at least one entry.
      return read_command(io.bytes, io.error, data, length, command);
  }
}

}  // namespace

zip_int64_t archive_source(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto& io = *static_cast<archive_io*>(state);
  // Called by libzip's C code, through which no exception may pass: memory that runs out for
  // the read ahead or the writes gathered is libzip's failure, which names it.
  try {
    return call_source(io, data, length, command);
  } catch (const std::bad_alloc&) {
    return io_failure(io, ZIP_ER_MEMORY, 0);
  }
}
