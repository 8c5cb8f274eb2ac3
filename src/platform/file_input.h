#pragma once

// Files of an open directory read, on from the last read or at a place, and flushed to the disk.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/directory.h"
#include "platform/file_deletion.h"
#include "platform/handle.h"

namespace platform {

// A file of a directory open for reading.
struct input_state;
using input_file = handle<input_state>;

enum class opening {
  opened,
  no_plain_file,  // none of that name, or a symbolic link, a directory or another special file
  failed,         // the system refused it; `error` says why
};

// Opens the plain file `name` in the directory `dir` for reading, its symbolic link not followed
// (on Windows, no reparse point), never waiting on it (a FIFO is no plain file). `error` is the
// system's error code as an errno value when it fails.
opening open_input(const directory& dir, const std::string& name, input_file& file, int& error);

// The stamp of the file as it was when it was opened, as stamp_file gives it.
file_stamp stamp_of(const input_file& file);

// Reads up to `length` bytes of the file into `data`, on from the last read; returns how many (0 at
// its end), or -1 with `error` set to the system's error code as an errno value.
std::int64_t read_input(const input_file& file, void* data, std::size_t length, int& error);

// Reads up to `length` bytes of the file from `at` into `data`, as read_input reads them; where the
// next read_input begins is left unsaid.
std::int64_t read_input_at(const input_file& file, std::uint64_t at, void* data, std::size_t length,
                           int& error);

// Makes the next read of the file begin at its start; false, with `error` set as read_input sets
// it, when the system refuses.
bool rewind_input(const input_file& file, int& error);

// Writes the plain file `name` of `dir`, whoever wrote it, through to the disk with its name in
// `dir`, so that no deletion after it can reach the disk before it: the file, opened as open_input
// opens it, and `dir` flushed; on Windows the file alone, through a handle that may write (every
// sharing given, nothing written), whose flush takes its name with it. Nothing of the file changes.
// False when it cannot be, `error` then the system's error code as an errno value (ENOENT when
// there is no plain file of that name).
bool flush_to_disk(const directory& dir, const std::string& name, int& error);

}  // namespace platform
