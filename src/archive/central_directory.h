#pragma once

// An archive's central directory and local headers, read from its own bytes: libzip reads of a
// local header only the lengths of its name and extra field, never the name.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reads `length` bytes of an archive at `offset` into `data`; false when they cannot all be read.
using archive_reader = std::function<bool(std::uint64_t offset, char* data, std::size_t length)>;

// An entry of the central directory, its sizes and offset as zip64 gives them where it does.
struct central_entry {
  std::string name;  // as stored
  std::uint32_t crc = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;
  std::uint64_t local_header = 0;  // the offset of its local header
};

// The entries of the central directory of the archive of `size` bytes, in its order, found as
// libzip finds them: from the end record, or the zip64 end record that a locator just before it
// points to. Nothing when the end record is missing or is not the only one in the last 64 KiB, or
// the directory cannot be read (beyond the end record, an entry cut short or of another
// signature).
std::optional<std::vector<central_entry>> read_central_directory(const archive_reader& read,
                                                                 std::uint64_t size);

// True when the archive has at `offset` a local header that names `name`, byte for byte.
bool local_header_names(const archive_reader& read, std::uint64_t offset, std::string_view name);
