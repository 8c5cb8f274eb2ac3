#pragma once

// A file appended to: the activity log.

#include <string_view>

#include "platform/handle.h"

namespace platform {

// A file open for appending.
struct output_state;
using output_file = handle<output_state>;

// Why open gave no file: the system's error, or a file that the system would have opened but that
// is refused.
struct open_failure {
  enum class refusal {
    system_error,          // `error`, the system's error code as an errno value
    link_of_another_user,  // a symbolic link that is neither the effective user's nor root's
    not_plain_file,        // a directory, a FIFO, a device, a socket
    several_names,         // a plain file of more than one name: a hard link to it
  };
  refusal why = refusal::system_error;
  int error = 0;
};

// Opens the file `name` write-only for appending in text mode, creating it (on POSIX systems
// readable and writable by everyone, less the umask) when nothing is at the name, never truncating
// it, and never creating a file at a link's missing target. On POSIX systems a symbolic link is
// followed only when it is the effective user's or root's, and so is each link after it; on
// Windows a link is followed as the system follows it. Unlike the C library's open, it only
// appends, never waits, and opens for writing only the plain file of one name that it looked at,
// whatever is put at a name meanwhile. Returns an empty handle, with `failure` set, when the file
// cannot be opened or created, is refused, or is read-only (its owner may not write it; on
// Windows, it has the read-only attribute), even for root or an administrator, whom the system's
// error of a denied access then names.
output_file open(const char* name, open_failure& failure);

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
