#pragma once

// A file appended to: the activity log.

#include <string_view>

#include "platform/handle.h"

namespace platform {

// A file open for appending.
struct output_state;
using output_file = handle<output_state>;

// Opens the file `name` write-only for appending in text mode, creating it (on POSIX systems
// readable and writable by everyone, less the umask) when it is missing, never truncating it; a
// symbolic link to a file is followed. Unlike the C library's open, it only appends, and never
// waits: returns an empty handle when the file cannot be opened or created, is not a plain file (a
// directory, a FIFO, a device, a dangling symbolic link, at whose target nothing is created), or is
// read-only (its owner may not write it; on Windows, it has the read-only attribute), even for root
// or an administrator.
output_file open(const char* name);

// Appends `text`, byte for byte, at the current end of the file, in one write when it can; a write
// cut short is tried again for the rest. On POSIX systems an append with bytes in the block that
// was the file's last when it was opened is flushed to disk before the call returns. Returns 0, or
// the system's error code as an errno value of the write or the flush that failed, when what
// fitted stays.
int write(const output_file& file, std::string_view text);

// Flushes to disk what was appended and is not there yet, and closes the file, which is closed
// however the flush went. Returns 0, or the system's error code as an errno value of the flush.
int close(output_file& file);

}  // namespace platform
