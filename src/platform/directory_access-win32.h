#pragma once

// What a Windows system source of either program takes from platform: the opens of files in a
// directory that platform opened, relative to it, and the looks at them and the reads of them that
// every such source makes the same way (with the UTF-16 names and error codes of wide-win32.h).

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/directory.h"
#include "platform/file_identity.h"

namespace platform {

// The handle of the open directory `dir`, which stays its own: closed when `dir` goes.
HANDLE directory_handle(const directory& dir);

// Opens `name` in the directory `dir` itself, whatever its path names now, as openat does: with
// `access`, any sharing, and the NtCreateFile options `options`. INVALID_HANDLE_VALUE, with the
// system's error code for GetLastError, when it cannot be opened; an empty name opens the
// directory again. The name is found without regard to case, as the system's own functions find it.
HANDLE open_in_directory(const directory& dir, const std::wstring& name, ACCESS_MASK access,
                         ULONG options);

// Opens `name` itself in `dir`, a reparse point not followed, with `access` and the right to read
// its attributes, any sharing, and the NtCreateFile options `options` besides, as
// open_in_directory does.
HANDLE open_named(const directory& dir, const std::string& name, ACCESS_MASK access,
                  ULONG options = 0);

// As open_in_directory, with the sharing `share` and the NtCreateFile disposition `disposition`
// (FILE_CREATE, FILE_OPEN_IF ...); a file it creates gets the attributes `attributes`.
HANDLE create_in_directory(const directory& dir, const std::wstring& name, ACCESS_MASK access,
                           ULONG share, ULONG disposition, ULONG attributes, ULONG options);

// What a plain file is on Windows: no directory, no reparse point (a symbolic link, a junction),
// neither hidden nor a system file, as the PC's directory search with attribute 0 finds files.
inline bool is_plain_file(DWORD attributes) {
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE)) ==
         0;
}

// Deletes the file open in `handle` (opened with DELETE access) by its handle, so that what is
// deleted is what was looked at; false, with the system's error code for GetLastError, when it
// cannot.
bool delete_open(HANDLE handle);

// Reads up to `length` bytes (at most 1 GiB) of the file open in `handle` from `at` into `data`;
// returns how many (0 at its end), or -1 with `error` set to the system's error code as an errno
// value.
std::int64_t read_handle_at(HANDLE handle, std::uint64_t at, void* data, std::uint64_t length,
                            int& error);

// Which file the information `info` is of.
inline file_identity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

inline bool same_file(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return identity_of(a) == identity_of(b);
}

// The file time `time` in the system's 100-nanosecond intervals since 1970-01-01 00:00:00 UTC.
std::int64_t since_1970(const FILETIME& time);

}  // namespace platform
