#include "pkzip/entry_metadata.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <optional>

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

// The NTFS extra field, as Windows archivers write it, holds the modification, access and creation
// times in 100 ns units since 1601, in its attribute of tag 1, after four reserved bytes.
constexpr zip_uint16_t ntfs_times = 0x000a;
constexpr zip_uint16_t ntfs_times_tag = 1;
constexpr zip_uint16_t ntfs_times_size = 24;
constexpr std::int64_t seconds_from_1601 = 11'644'473'600;
constexpr std::int64_t ticks_per_second = 10'000'000;

// `time` in the NTFS field's units; nothing for a time before 1601 or past what a signed 64-bit
// count of them holds (the year 30828), which Windows takes for no time.
std::optional<std::uint64_t> ntfs_time(const file_time& time) {
  if (time.seconds < -seconds_from_1601 ||
      time.seconds >= INT64_MAX / ticks_per_second - seconds_from_1601) {
    return {};
  }
  return static_cast<std::uint64_t>((time.seconds + seconds_from_1601) * ticks_per_second +
                                    time.nanoseconds / 100);
}

void put_little_endian(zip_uint8_t* at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<zip_uint8_t>(value >> (8 * i));
}

std::uint64_t get_little_endian(const zip_uint8_t* at, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

// Each time is kept once: to the second in the local header, where unzip takes it from as it
// restores a file, and to 100 ns in the central directory, which the look at a member reads (with
// Windows archivers), so that an archive is no larger than Info-ZIP's.
constexpr zip_flags_t both = ZIP_FL_LOCAL | ZIP_FL_CENTRAL;

bool set_extended_timestamp(zip_t* za, zip_uint64_t at, std::int64_t modified) {
  if (modified < 0 || modified > INT32_MAX) return true;
  zip_uint8_t field[5] = {1};  // the modification time only
  put_little_endian(field + 1, static_cast<std::uint64_t>(modified), 4);
  return zip_file_extra_field_set(za, at, extended_timestamp, ZIP_EXTRA_FIELD_NEW, field,
                                  sizeof field, ZIP_FL_LOCAL) == 0;
}

// The three times, when each fits the field; none when one does not.
bool set_ntfs_times(zip_t* za, zip_uint64_t at, const member_status& status) {
  zip_uint8_t field[8 + ntfs_times_size] = {};
  put_little_endian(field + 4, ntfs_times_tag, 2);
  put_little_endian(field + 6, ntfs_times_size, 2);
  zip_uint8_t* next = field + 8;
  for (const file_time& time : {status.modified, status.accessed, status.created}) {
    const std::optional<std::uint64_t> ticks = ntfs_time(time);
    if (!ticks) return true;
    put_little_endian(next, *ticks, 8);
    next += 8;
  }
  return zip_file_extra_field_set(za, at, ntfs_times, ZIP_EXTRA_FIELD_NEW, field, sizeof field,
                                  ZIP_FL_CENTRAL) == 0;
}

std::optional<std::int64_t> extended_time(zip_t* za, zip_uint64_t at) {
  zip_uint16_t length = 0;
  const zip_uint8_t* field =
      zip_file_extra_field_get_by_id(za, at, extended_timestamp, 0, &length, ZIP_FL_CENTRAL);
  if (field == nullptr || length < 5 || (field[0] & 1) == 0) return {};
  return static_cast<std::int64_t>(get_little_endian(field + 1, 4));
}

std::optional<std::uint64_t> ntfs_modified(zip_t* za, zip_uint64_t at) {
  zip_uint16_t length = 0;
  const zip_uint8_t* field =
      zip_file_extra_field_get_by_id(za, at, ntfs_times, 0, &length, ZIP_FL_CENTRAL);
  if (field == nullptr) return {};
  for (std::size_t next = 4; next + 4 <= length;) {
    const auto tag = static_cast<zip_uint16_t>(get_little_endian(field + next, 2));
    const auto size = static_cast<zip_uint16_t>(get_little_endian(field + next + 2, 2));
    if (tag == ntfs_times_tag && size >= 8 && next + 4 + size <= length) {
      return get_little_endian(field + next + 4, 8);
    }
    next += 4 + std::size_t{size};
  }
  return {};
}

}  // namespace

bool describe_entry(zip_t* za, zip_uint64_t at, const member_status& status) {
  zip_uint16_t time_field = 0;
  zip_uint16_t date_field = 0;
  dos_time(status.modified.seconds, time_field, date_field);
  return zip_file_set_dostime(za, at, time_field, date_field, 0) == 0 &&
         zip_file_extra_field_delete(za, at, ZIP_EXTRA_FIELD_ALL, both) == 0 &&
         set_entry_mode(za, at, status.mode) &&
         set_extended_timestamp(za, at, status.modified.seconds) && set_ntfs_times(za, at, status);
}

std::optional<std::uint32_t> entry_mode(zip_t* za, zip_uint64_t at) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(za, at, 0, &system, &attributes) != 0 ||
      system != ZIP_OPSYS_UNIX) {
    return {};
  }
  return attributes >> 16;
}

bool set_entry_mode(zip_t* za, zip_uint64_t at, std::uint32_t mode) {
  return zip_file_set_external_attributes(za, at, 0, ZIP_OPSYS_UNIX,
                                          static_cast<zip_uint32_t>(mode) << 16) == 0;
}

entry_time recorded_time(zip_t* za, zip_uint64_t at, std::time_t dos) {
  entry_time recorded{ntfs_modified(za, at), {}, dos};
  // Its seconds are looked for only when they are what tells.
  if (!recorded.ntfs) recorded.extended = extended_time(za, at);
  return recorded;
}

bool holds_time(const entry_time& entry, const file_time& modified) {
  if (entry.ntfs) return ntfs_time(modified) == entry.ntfs;
  if (entry.extended) return modified.seconds == *entry.extended;
  zip_uint16_t fields[2][2] = {};
  dos_time(modified.seconds, fields[0][0], fields[0][1]);
  dos_time(entry.dos, fields[1][0], fields[1][1]);
  return fields[0][0] == fields[1][0] && fields[0][1] == fields[1][1];
}
