#pragma once

// The adaptor through which libzip reads the archive and writes its new copy.

#include <zip.h>

#include <cstdint>
#include <string>

#include "pkzip/archive_file.h"
#include "zipio/archive_bytes.h"

// The archive as libzip sees it: read from the archive file as it was and written into the new
// copy beside it, both opened by this run, so that libzip opens no path of its own.
struct archive_io {
  const archive_read& in;  // the archive as it was, or empty for none
  archive_bytes bytes{};   // the archive's bytes, read through `in`
  archive_copy out{};      // the new copy, once it is made
  std::uint64_t write_at = 0;
  std::uint64_t written = 0;
  std::string behind{};  // bytes for the copy from `behind_at` on, not yet written
  std::uint64_t behind_at = 0;
  int write_error = 0;  // the system's error code of a failed write, for the message
  zip_error_t error{};
};

// The adaptor of the archive `in` as it was, or of none when it is empty: its bytes read through
// it.
archive_io archive_adaptor(const archive_read& in);

// libzip's source function for an `archive_io`, its state: zip_source_function_create(
// archive_source, &io, ...). It reads ahead of libzip's small reads (archive_bytes.h) and gathers
// its small writes, so that neither costs a system call each; a failure is said through libzip's
// error, a write's with the system's error code in `write_error`.
zip_int64_t archive_source(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command);
