#pragma once

// What an entry keeps of its file beside the data: its times and its mode.

#include <zip.h>

#include <cstdint>
#include <ctime>
#include <optional>

#include "pkzip/archive_file.h"

// Sets the entry `at` of `za` from its file's status `status`: the modification time as a DOS
// time in local time, in the extended timestamp (to the second) when it fits that, and the three
// times to 100 ns in the NTFS extra field when they fit that; the mode (the file type and
// permission bits) in the high half of the external attributes, as Unix archivers keep it. A
// replaced entry keeps no extra field of the old one. False when libzip refuses any of it (its
// error in `za`).
bool describe_entry(zip_t* za, zip_uint64_t at, const member_status& status);

// The mode (file type and permission bits) that the entry `at` of `za` holds as Unix archivers
// keep it; none when it holds none, as an entry made on another system.
std::optional<std::uint32_t> entry_mode(zip_t* za, zip_uint64_t at);

// Gives the entry `at` of `za` the mode `mode`, as describe_entry does; false when libzip refuses
// it (its error in `za`).
bool set_entry_mode(zip_t* za, zip_uint64_t at, std::uint32_t mode);

// An entry's modification time, in each form that it holds it.
struct entry_time {
  std::optional<std::uint64_t> ntfs;     // 100 ns units since 1601, from its NTFS extra field
  std::optional<std::int64_t> extended;  // seconds since 1970, from its extended timestamp
  std::time_t dos;                       // its DOS time as libzip reads it (zip_stat's mtime)
};

// The times of the entry `at` of `za`, whose DOS time libzip read as `dos`.
entry_time recorded_time(zip_t* za, zip_uint64_t at, std::time_t dos);

// True when `modified` is the entry's time at the finest precision that the entry holds: to
// 100 ns in its NTFS extra field, or else to the second in its extended timestamp, or else to the
// two seconds of its DOS time, in local time.
bool holds_time(const entry_time& entry, const file_time& modified);
