#pragma once

// The member files as they go into the archive: read and compressed as libzip writes it.

#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <memory>

#include "pkzip/archive_file.h"
#include "pkzip/files.h"
#include "pkzip/outcome.h"
#include "platform/file_identity.h"

// A member file on its way into the archive. It is opened before the archive is written, for its
// status, and closed again, so that no member holds a descriptor while others wait; libzip's read
// of it, as it writes the new archive, opens the same file again and reads it once, without
// following a symbolic link, up to the size it had when it was first opened. It is compressed on
// the way with zlib's usual memory level (libzip's own deflate takes the largest, which costs a
// fifth more time for archives no smaller), so only the piece in hand is ever in memory.
struct packed_member {
  const target* t;
  const member_file* file;
  member_status status;  // as it was first opened
  platform::file_identity identity;
  int level;  // zlib's compression level, 0 to store it
  // How libzip's read of it went: done, failed (reported), or retry when another file had been
  // put at its name since it was first opened.
  outcome result = outcome::done;
  // The state of that read.
  member_read in{};
  std::unique_ptr<char[]> piece{};
  z_stream stream{};
  bool deflating = false;
  bool input_ended = false;
  bool ended = false;
  std::uint64_t size = 0;  // read so far
  std::uint32_t crc = 0;
  zip_error_t error{};
};

// A member `file`, open in `in` and found to be no archive, made ready to be read into the
// archive, with its status as it is open, compressed at `level` (0 stores it).
packed_member pack_member(const target& t, const member_file& file, const member_read& in,
                          int level);

// libzip's source function for a `packed_member`, its state, which must stay where it is until
// libzip lets go of it: gives the member's data, compressed, its method and, before the data,
// the size it had when it was opened, so that libzip makes a Zip64 entry only when that size
// needs one; after the data, the size and CRC-32 of what was read. A failure is reported, and
// said in the member's `result`.
zip_int64_t read_packed(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command);
