#pragma once

// The member files as they go into the archive: compared with their entries, read and compressed.

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "pkzip/archive_file.h"
#include "pkzip/files.h"
#include "pkzip/outcome.h"

// A member file's data as it goes into the archive. It is read once, without following a
// symbolic link, and compressed here with zlib's usual memory level: libzip's own deflate takes
// the largest, which costs a fifth more time for archives no smaller. libzip then only copies it.
struct packed_member {
  const member_file* file;
  std::uint16_t method;    // ZIP_CM_DEFLATE, or ZIP_CM_STORE for level 0
  member_status status{};  // as it was opened
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::string data;
  std::size_t read_at = 0;
  zip_error_t error{};
};

// Packs the open member `file`, read from its start, into `packed`, with its status as it was
// opened, compressed at `level` (0 stores it).
outcome pack_member(const target& t, const member_file& file, const member_read& in, int level,
                    packed_member& packed);

// libzip's source function for a `packed_member`, its state: gives libzip the data as packed,
// with its sizes, CRC-32 and method, so that libzip only copies it.
zip_int64_t read_packed(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command);
