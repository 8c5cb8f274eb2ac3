/*
 * Serves libzip's source commands from an archive reached through a caller-supplied read function.
 * Commands arrive at `read_command`, which keeps libzip's position in `read_at`; a read goes on
 * through `read_on` to `read_bytes`, which copies from the read-ahead buffer or calls the reader.
 * Failures are left in the `zip_error_t` that libzip later asks for with the error command.
 */
#include "zipio/archive_bytes.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <new>

namespace {

zip_int64_t read_on(archive_bytes& bytes, zip_error_t& error, void* data, zip_uint64_t length) {
  int code = 0;
  std::int64_t got = 0;
  // Called by libzip's C code, through which no exception may pass: memory that runs out for the
  // read ahead is libzip's failure, which names it.
  try {
    got = read_bytes(bytes, bytes.read_at, data, length, code);
  } catch (const std::bad_alloc&) {
    zip_error_set(&error, ZIP_ER_MEMORY, 0);
    return -1;
  }
  if (got < 0) {
    zip_error_set(&error, ZIP_ER_READ, code);
    return -1;
  }
  // Moves only after success, so a failed read leaves libzip's position where it was.
  bytes.read_at += static_cast<std::uint64_t>(got);
  return got;
}

}  // namespace

zip_t* open_from_source(zip_source_t* source, int flags, zip_error_t* error) {
  // Cleared first, since a successful call need not reset errno and an old ENOMEM would pass for
  // this one's.
  errno = 0;
  zip_t* const za = zip_open_from_source(source, flags, error);
  // The C library's malloc says in errno what libzip's words do not.
  if (za == nullptr && errno == ENOMEM) zip_error_set(error, ZIP_ER_MEMORY, 0);
  return za;
}

bool out_of_memory(const zip_error_t* error) {
  const int code = zip_error_code_zip(error);
  return code == ZIP_ER_MEMORY ||
         (code == ZIP_ER_ZLIB && zip_error_code_system(error) == Z_MEM_ERROR);
}

std::int64_t read_bytes(archive_bytes& bytes, std::uint64_t at, void* data, std::uint64_t length,
                        int& error) {
  // An empty `std::function` throws when called, so no archive reads as one already at its end.
  if (!bytes.read) return 0;
  auto* const into = static_cast<char*>(data);
  std::uint64_t done = 0;
  // Each pass copies from the buffer, reads directly or refills the buffer for the next pass. With
  // 16 bytes held from 0, a read of 8 at 12 copies 4, refills from 16, then copies the other 4.
  while (done < length) {
    if (at >= bytes.ahead_at && at < bytes.ahead_at + bytes.ahead.size()) {
      const std::size_t from = at - bytes.ahead_at;
      const std::size_t count =
          std::min(static_cast<std::size_t>(length - done), bytes.ahead.size() - from);
      std::copy_n(bytes.ahead.data() + from, count, into + done);
      done += count;
      at += count;
      continue;
    }
    std::int64_t got = 0;
    // A direct read leaves the buffer and `ahead_at` as they were, still a matching pair.
    if (length - done >= bytes.ahead_size) {
      got = bytes.read(at, into + done, length - done, error);
      if (got > 0) {
        done += static_cast<std::uint64_t>(got);
        at += static_cast<std::uint64_t>(got);
      }
    } else {
      bytes.ahead.resize(bytes.ahead_size);
      got = bytes.read(at, bytes.ahead.data(), bytes.ahead.size(), error);
      // Cut to what arrived, and to nothing on failure, so that filler bytes are never served as
      // the archive's.
      bytes.ahead.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
      bytes.ahead_at = at;
    }
    if (got < 0) return -1;
    if (got == 0) break;
  }
  return static_cast<std::int64_t>(done);
}

bool seek_within(std::uint64_t& at, std::uint64_t size, void* data, zip_uint64_t length,
                 zip_error_t& error) {
  const zip_int64_t to = zip_source_seek_compute_offset(at, size, data, length, &error);
  // `at` is untouched on failure. In 100 bytes, a seek to 100 is accepted and one to 101 refused.
  if (to < 0) return false;
  at = static_cast<std::uint64_t>(to);
  return true;
}

zip_int64_t read_command(archive_bytes& bytes, zip_error_t& error, void* data, zip_uint64_t length,
                         zip_source_cmd_t command) {
  switch (command) {
    case ZIP_SOURCE_OPEN:
      // The buffer can stay: it is keyed by archive offset, not by libzip's position.
      bytes.read_at = 0;
      return 0;
    case ZIP_SOURCE_READ:
      return read_on(bytes, error, data, length);
    case ZIP_SOURCE_SEEK:
      if (seek_within(bytes.read_at, bytes.size, data, length, error)) return 0;
      zip_error_set(&error, ZIP_ER_EOF, 0);
      return -1;
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(bytes.read_at);
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = bytes.size;
      st->valid |= ZIP_STAT_SIZE;
      return sizeof *st;
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&error, data, length);
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_SEEKABLE;
    default:
      zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}
