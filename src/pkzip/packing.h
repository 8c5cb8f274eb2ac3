#pragma once

// The member files as they go into the archive: each read and compressed into the scratch file
// beside the archive before the archive is written, then copied from there as libzip writes it.

#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <memory>

#include "pkzip/archive_file.h"
#include "pkzip/files.h"
#include "pkzip/outcome.h"

// A member file's data, compressed in the scratch file. A member is read whole, once, through the
// descriptor that it was opened with, up to the size it had then, before anything of it goes into
// the new archive: one whose read fails, at its start or part way, is left out and never puts half
// of itself in the archive, which keeps that member's entries as they were. It is compressed with
// zlib's usual memory level (libzip's own deflate takes the largest, which costs a fifth more time
// for archives no smaller), a piece at a time on the way into the scratch file and out of it, so
// only the piece in hand is ever in memory, however large the member.
struct packed_member {
  const target* t;
  const member_file* file;
  member_status status;  // as it was opened
  zip_int32_t method;    // ZIP_CM_DEFLATE, or ZIP_CM_STORE for level 0
  const archive_copy* scratch;
  std::uint64_t at;               // where its data starts in the scratch file
  std::uint64_t compressed_size;  // of its data there
  std::uint64_t size;             // of what was read
  std::uint32_t crc;              // of what was read
  // How libzip's read of it went: done, or failed (reported).
  outcome result = outcome::done;
  std::uint64_t offset = 0;  // libzip's read, in its data
  zip_error_t error{};
};

// What the members of an update are packed with: the scratch file, where the next member's data
// goes, and the buffers and zlib stream, made for the first member and reset for each other, so
// that a month of many day logs does not make them, and fault in their pages, for each.
struct packer {
  explicit packer(int level) : level(level) {}
  packer(const packer&) = delete;
  packer& operator=(const packer&) = delete;
  ~packer();

  int level;  // zlib's compression level, 0 to store
  archive_copy scratch{};
  std::uint64_t end = 0;
  std::unique_ptr<char[]> piece{};
  std::unique_ptr<char[]> out{};
  z_stream stream{};
  bool deflating = false;
};

// Reads the member `file`, open in `in` and found to be no archive, and writes it compressed at
// the packer's level into its scratch file, created by the caller, after what it holds, into
// `packed`. Left out when it cannot be read; failed when the scratch file cannot be written or
// memory runs out (each reported).
outcome pack_member(const target& t, const member_file& file, const member_read& in, packer& p,
                    packed_member& packed);

// libzip's source function for a `packed_member`, its state, which must stay where it is until
// libzip lets go of it: gives the member's data as compressed in the scratch file, with its
// method, size and CRC-32, so that libzip copies it as it is and makes a Zip64 entry only when
// its size needs one. A failure is reported, and said in the member's `result`.
zip_int64_t read_packed(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command);
