#pragma once

#include <memory>
#include <string_view>

namespace platform {

// A file open for appending. What the system holds for it is known only to the platform's own
// sources.
struct output_state;
struct output_closer {
  void operator()(output_state* state) const;
};
// Closed when it goes; empty when the file could not be opened.
using output_file = std::unique_ptr<output_state, output_closer>;

// Opens the file `name` write-only for appending in text mode, creating it (readable and writable
// by everyone, less the umask) when it is missing, never truncating it; a symbolic link to a file
// is followed. Unlike the C library's open, it only appends, and never waits: returns an empty
// handle when the file cannot be opened or created, is not a plain file (a directory, a FIFO, a
// device, a dangling symbolic link, at whose target nothing is created), or is read-only (its
// owner may not write it), even for root.
output_file open(const char* name);

// Appends `text` at the current end of the file, each "\n" stored as "\r\n", in one write when it
// can; a write cut short is tried again for the rest. Returns 0, or the system's error code
// (errno) of the write that failed, when what fitted stays.
int write(const output_file& file, std::string_view text);

}  // namespace platform
