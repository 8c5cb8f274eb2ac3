#pragma once

// What an entry keeps of its file beside the data: its times and its mode.

#include <zip.h>

#include <cstdint>
#include <optional>

// Sets the entry `at` of `za` from its file's modification time `modified` (seconds since 1970)
// and `mode` (the file type and permission bits, as Unix writes them): the DOS time in local time,
// the extended timestamp when the time fits it, and the mode in the high half of the external
// attributes, as Unix archivers keep them. A replaced entry keeps no extra field of the old one.
// False when libzip refuses any of it (its error in `za`).
bool describe_entry(zip_t* za, zip_uint64_t at, std::int64_t modified, std::uint32_t mode);

// The modification time of the entry `at` in its extended timestamp, which describe_entry writes
// and Info-ZIP's zip too; nothing when it has none.
std::optional<std::int64_t> extended_time(zip_t* za, zip_uint64_t at);
