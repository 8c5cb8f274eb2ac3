#include "archive/central_directory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The fixed parts of the records, without their names, extra fields and comments.
constexpr std::size_t end_size = 22;
constexpr std::size_t locator_size = 20;
constexpr std::size_t zip64_end_size = 56;
constexpr std::size_t entry_size = 46;
constexpr std::size_t local_size = 30;
// libzip looks for the end record in the archive's last bytes: a comment of the greatest length
// after it, and the zip64 locator before it.
constexpr std::size_t tail_size = 0xFFFF + end_size + locator_size;
// A size or offset of the fixed part that the zip64 extra field holds instead.
constexpr std::uint64_t in_zip64 = 0xFFFFFFFF;
constexpr std::uint64_t zip64_field = 0x0001;

// The little-endian number of `bytes` bytes at `at`.
std::uint64_t number(const char* at, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(at[i]);
  return value;
}

bool signed_as(const char* at, const char* signature) { return std::memcmp(at, signature, 4) == 0; }

struct directory_span {
  std::uint64_t offset;
  std::uint64_t size;
};

// Where the central directory of the archive of `size` bytes is, as its end record says.
std::optional<directory_span> find_directory(const archive_reader& read, std::uint64_t size) {
  const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(size, tail_size));
  std::string tail(length, '\0');
  if (!read(size - length, tail.data(), length)) return {};
  // Of several end records libzip takes the one whose directory its consistency check likes
  // best: with one alone there is no doubt which directory it read.
  const std::string_view signature("PK\5\6", 4);
  std::size_t at = std::string::npos;
  for (std::size_t found = tail.find(signature);
       found != std::string::npos && found + end_size <= length;
       found = tail.find(signature, found + 1)) {
    if (at != std::string::npos) return {};
    at = found;
  }
  if (at == std::string::npos) return {};
  const std::uint64_t end = size - length + at;
  directory_span span{number(&tail[at + 16], 4), number(&tail[at + 12], 4)};
  if (at >= locator_size && signed_as(&tail[at - locator_size], "PK\6\7")) {
    const std::uint64_t zip64_end = number(&tail[at - locator_size + 8], 8);
    char record[zip64_end_size];
    // It ends before its locator.
    if (end < locator_size + zip64_end_size || zip64_end > end - locator_size - zip64_end_size ||
        !read(zip64_end, record, zip64_end_size) || !signed_as(record, "PK\6\6")) {
      return {};
    }
    span = {number(record + 48, 8), number(record + 40, 8)};
  }
  if (span.size > end || span.offset > end - span.size) return {};
  return span;
}

// Takes from the first zip64 extra field among `extra` the sizes and offset that the entry's fixed
// part leaves to it, in its order, as libzip does; false when there is none or it is too short.
bool take_zip64(std::string_view extra, central_entry& entry) {
  std::uint64_t* const values[] = {&entry.size, &entry.compressed_size, &entry.local_header};
  if (std::none_of(std::begin(values), std::end(values),
                   [](const std::uint64_t* value) { return *value == in_zip64; })) {
    return true;
  }
  while (extra.size() >= 4) {
    const std::uint64_t id = number(extra.data(), 2);
    const std::size_t length = number(extra.data() + 2, 2);
    if (length > extra.size() - 4) return false;
    std::string_view field = extra.substr(4, length);
    if (id == zip64_field) {
      for (std::uint64_t* value : values) {
        if (*value != in_zip64) continue;
        if (field.size() < 8) return false;
        *value = number(field.data(), 8);
        field.remove_prefix(8);
      }
      return true;
    }
    extra.remove_prefix(4 + length);
  }
  return false;
}

}  // namespace

std::optional<std::vector<central_entry>> read_central_directory(const archive_reader& read,
                                                                 std::uint64_t size) {
  const std::optional<directory_span> span = find_directory(read, size);
  if (!span || span->size > SIZE_MAX) return {};
  // Read whole, in one read, as libzip reads it: it lies in the archive, and libzip holds more of
  // each of its entries.
  std::string directory(static_cast<std::size_t>(span->size), '\0');
  if (!read(span->offset, directory.data(), directory.size())) return {};
  std::vector<central_entry> entries;
  for (std::string_view left = directory; !left.empty();) {
    const char* const fixed = left.data();
    if (left.size() < entry_size || !signed_as(fixed, "PK\1\2")) return {};
    const std::size_t name_length = number(fixed + 28, 2);
    const std::size_t extra_length = number(fixed + 30, 2);
    const std::size_t length = entry_size + name_length + extra_length + number(fixed + 32, 2);
    if (length > left.size()) return {};
    central_entry entry{std::string(left.substr(entry_size, name_length)),
                        static_cast<std::uint32_t>(number(fixed + 16, 4)), number(fixed + 20, 4),
                        number(fixed + 24, 4), number(fixed + 42, 4)};
    if (!take_zip64(left.substr(entry_size + name_length, extra_length), entry)) return {};
    entries.push_back(std::move(entry));
    left.remove_prefix(length);
  }
  return entries;
}

bool local_header_names(const archive_reader& read, std::uint64_t offset, std::string_view name) {
  std::string header(local_size + name.size(), '\0');
  return read(offset, header.data(), header.size()) && signed_as(header.data(), "PK\3\4") &&
         number(&header[26], 2) == name.size() &&
         std::string_view(header).substr(local_size) == name;
}
