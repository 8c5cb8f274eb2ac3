#pragma once

#include <string_view>

namespace platform {

// Opens the file `name` write-only for appending in text mode, creating it (readable and writable
// by everyone, less the umask) when it is missing, never truncating it. Returns its handle, or -1
// when it cannot be opened or created, is not a plain file, or is read-only (its owner may not
// write it), even for root.
int open(const char* name);

// Appends `text` at the current end of the file in one write, each "\n" stored as "\r\n". A write
// that fails is not reported: what fitted stays.
void write(int handle, std::string_view text);

void close(int handle);

}  // namespace platform
