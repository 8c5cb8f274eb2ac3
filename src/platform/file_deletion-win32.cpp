#include <windows.h>
#include <winternl.h>

#include "platform/directory-win32.h"
#include "platform/file_deletion.h"
#include "platform/wide-win32.h"

namespace platform {

namespace {

constexpr std::int64_t unix_epoch = 116'444'736'000'000'000;  // 1970-01-01 in FILETIME units

// An open file of the directory, closed when it goes.
struct open_file {
  HANDLE handle;
  explicit open_file(HANDLE h) : handle(h) {}
  open_file(const open_file&) = delete;
  open_file& operator=(const open_file&) = delete;
  ~open_file() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

// Opens `name` itself, a reparse point not followed, never a directory.
open_file open_named(const directory& dir, const std::string& name, ACCESS_MASK access) {
  return open_file(open_in_directory(dir, to_wide(name), access | FILE_READ_ATTRIBUTES,
                                     FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT));
}

// The plain file open in `file`, as it is now; size -1 when it is none.
file_stamp look_at(const open_file& file, bool& writable) {
  writable = false;
  BY_HANDLE_FILE_INFORMATION info;
  if (file.handle == INVALID_HANDLE_VALUE || GetFileInformationByHandle(file.handle, &info) == 0 ||
      !is_plain_file(info.dwFileAttributes)) {
    return {};
  }
  writable = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
  const auto size = static_cast<std::int64_t>(static_cast<ULONGLONG>(info.nFileSizeHigh) << 32 |
                                              info.nFileSizeLow);
  // 100-nanosecond intervals since 1601, made nanoseconds since 1970 as on POSIX systems.
  const ULONGLONG written = static_cast<ULONGLONG>(info.ftLastWriteTime.dwHighDateTime) << 32 |
                            info.ftLastWriteTime.dwLowDateTime;
  return {size, (static_cast<std::int64_t>(written) - unix_epoch) * 100};
}

// Deletes the file open in `file` by its handle, so that what is deleted is what was looked at.
bool delete_open(const open_file& file) {
  FILE_DISPOSITION_INFO disposition{TRUE};
  return SetFileInformationByHandle(file.handle, FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

}  // namespace

file_stamp stamp_file(const directory& dir, const std::string& name) {
  const open_file file = open_named(dir, name, 0);
  bool writable = false;
  return look_at(file, writable);
}

bool remove(const directory& dir, const std::string& name) {
  const open_file file = open_named(dir, name, DELETE);
  bool writable = false;
  look_at(file, writable);
  return writable && delete_open(file);
}

removal remove_unchanged(const directory& dir, const std::string& name,
                         const file_stamp& expected) {
  const open_file file = open_named(dir, name, DELETE);
  bool writable = false;
  const file_stamp now = look_at(file, writable);
  if (!writable) return removal::failed;
  if (now != expected) return removal::changed;
  return delete_open(file) ? removal::removed : removal::failed;
}

}  // namespace platform
