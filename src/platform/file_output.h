#pragma once

#include <string_view>

namespace platform {

// Opens the file `name` write-only for appending in text mode, creating it (readable and writable
// by everyone, less the umask) when it is missing, never truncating it; a symbolic link to a file
// is followed. Never waits: returns its handle, or -1 when it cannot be opened or created, is not
// a plain file (a directory, a FIFO, a device, a dangling symbolic link, at whose target nothing
// is created), or is read-only (its owner may not write it), even for root.
int open(const char* name);

// Appends `text` at the current end of the file, each "\n" stored as "\r\n", in one write when it
// can; a write cut short is tried again for the rest. Returns 0, or the system's error code
// (errno) of the write that failed, when what fitted stays.
int write(int handle, std::string_view text);

void close(int handle);

}  // namespace platform
