#include "pkzip/entry_metadata.h"

#include <cstdint>
#include <ctime>

namespace {

// The DOS date and time of `modified` in local time. A time before 1980 or after 2107, which they
// cannot hold, becomes the first or the last one they can, whole, never a wrapped year. The C
// library's own localtime is used, which every system has: its result is shared by all callers,
// but pkzip runs a single thread, and the result is copied before anything else can call it.
void dos_time(std::int64_t modified, zip_uint16_t& time_field, zip_uint16_t& date_field) {
  const auto time = static_cast<std::time_t>(modified);
  const std::tm* const local = std::localtime(&time);
  const bool known = local != nullptr;
  const std::tm tm = known ? *local : std::tm{};
  if ((known && tm.tm_year < 80) || (!known && modified < 0)) {
    time_field = 0;
    date_field = (1 << 5) | 1;  // 1980-01-01 00:00:00
  } else if (!known || tm.tm_year > 207) {
    time_field = (23 << 11) | (59 << 5) | 29;  // 2107-12-31 23:59:58
    date_field = (127 << 9) | (12 << 5) | 31;
  } else {
    time_field = static_cast<zip_uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    date_field =
        static_cast<zip_uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  }
}

// The extended timestamp, as Info-ZIP and other Unix archivers write it, holds the modification
// time to the second as a 32-bit count that readers take as signed on most systems: it is given
// to the times from 1970 to January 2038, which every reader takes the same way.
constexpr zip_uint16_t extended_timestamp = 0x5455;

}  // namespace

bool describe_entry(zip_t* za, zip_uint64_t at, std::int64_t modified, std::uint32_t mode) {
  zip_uint16_t time_field = 0;
  zip_uint16_t date_field = 0;
  dos_time(modified, time_field, date_field);
  constexpr zip_flags_t both = ZIP_FL_LOCAL | ZIP_FL_CENTRAL;
  if (zip_file_set_dostime(za, at, time_field, date_field, 0) != 0 ||
      zip_file_extra_field_delete(za, at, ZIP_EXTRA_FIELD_ALL, both) != 0 ||
      zip_file_set_external_attributes(za, at, 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(mode) << 16) != 0) {
    return false;
  }
  if (modified < 0 || modified > INT32_MAX) return true;
  const auto seconds = static_cast<std::uint32_t>(modified);
  const zip_uint8_t field[5] = {
      1,  // the modification time only
      static_cast<zip_uint8_t>(seconds), static_cast<zip_uint8_t>(seconds >> 8),
      static_cast<zip_uint8_t>(seconds >> 16), static_cast<zip_uint8_t>(seconds >> 24)};
  return zip_file_extra_field_set(za, at, extended_timestamp, ZIP_EXTRA_FIELD_NEW, field,
                                  sizeof field, both) == 0;
}

std::optional<std::int64_t> extended_time(zip_t* za, zip_uint64_t at) {
  zip_uint16_t length = 0;
  const zip_uint8_t* field =
      zip_file_extra_field_get_by_id(za, at, extended_timestamp, 0, &length, ZIP_FL_CENTRAL);
  if (field == nullptr || length < 5 || (field[0] & 1) == 0) return {};
  return static_cast<std::int64_t>(field[1] | field[2] << 8 | field[3] << 16 |
                                   static_cast<std::uint32_t>(field[4]) << 24);
}
