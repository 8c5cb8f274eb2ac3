/*
 * Opens directories as Windows handles and works on the files in them through handles too. The
 * directory owns the handle that open_directory gives it; names are then opened relative to that
 * handle, open_named and open_in_directory both ending in create_in_directory. Stamps and
 * identities are read from open handles as well. Failures come back as an errno value or through
 * GetLastError, which has to be read before another system call replaces it.
 */
#include "platform/directory-win32.h"

#include <winternl.h>

#include <algorithm>

#include "platform/wide-win32.h"

namespace platform {

template <>
void closer<directory_state>::operator()(directory_state* open) const {
  CloseHandle(open->handle);
  delete open;
}

namespace {

// From 1601 to 1970 there are 11,644,473,600 seconds, each of 10,000,000 units.
constexpr std::int64_t unix_epoch = 116'444'736'000'000'000;  // 1970-01-01 in FILETIME units

bool identify(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  return GetFileInformationByHandle(handle, &info) != 0;
}

}  // namespace

HANDLE open_in_directory(const directory& dir, const std::wstring& name, ACCESS_MASK access,
                         ULONG options) {
  return create_in_directory(dir, name, access,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN, 0,
                             options);
}

HANDLE open_named(const directory& dir, const std::string& name, ACCESS_MASK access,
                  ULONG options) {
  // The right to read attributes is added because callers may pass an access of 0 or DELETE and
  // still query the file's information.
  return open_in_directory(dir, to_wide(name), access | FILE_READ_ATTRIBUTES,
                           options | FILE_OPEN_REPARSE_POINT);
}

HANDLE create_in_directory(const directory& dir, const std::wstring& name, ACCESS_MASK access,
                           ULONG share, ULONG disposition, ULONG attributes, ULONG options) {
  UNICODE_STRING object_name;
  object_name.Buffer = const_cast<wchar_t*>(name.c_str());
  // The length is in bytes and leaves out the terminating null: MAIN.TXT, 8 characters, gives 16.
  object_name.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  object_name.MaximumLength = object_name.Length;
  OBJECT_ATTRIBUTES object;
  // As the system's own functions find a name: without regard to case.
  InitializeObjectAttributes(&object, &object_name, OBJ_CASE_INSENSITIVE, dir->handle, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE handle = INVALID_HANDLE_VALUE;
  // FILE_SYNCHRONOUS_IO_NONALERT requires the SYNCHRONIZE right; together they make later reads on
  // the handle finish before they return.
  const NTSTATUS status =
      NtCreateFile(&handle, access | SYNCHRONIZE, &object, &io, nullptr, attributes, share,
                   disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (!NT_SUCCESS(status)) {
    // NtCreateFile reports only through its status, so the code is stored here for callers that
    // ask GetLastError.
    SetLastError(RtlNtStatusToDosError(status));
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

HANDLE directory_handle(const directory& dir) { return dir->handle; }

bool delete_open(HANDLE handle) {
  // This only marks the file, which goes once the open handles to it are closed, so the caller
  // must still close this one.
  FILE_DISPOSITION_INFO disposition{TRUE};
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

std::int64_t read_handle_at(HANDLE handle, std::uint64_t at, void* data, std::uint64_t length,
                            int& error) {
  // The offset travels in two halves: 4 GiB + 16 becomes Offset 16 and OffsetHigh 1.
  OVERLAPPED from{};
  from.Offset = static_cast<DWORD>(at);
  from.OffsetHigh = static_cast<DWORD>(at >> 32);
  DWORD got = 0;
  // ReadFile takes a 32-bit count, so a longer request is cut to 1 GiB instead of losing its high
  // bits; the caller has to go on from what was returned.
  const auto asked = static_cast<DWORD>(std::min<std::uint64_t>(length, 1U << 30));
  if (ReadFile(handle, data, asked, &got, &from) == 0) {
    // With an offset given, a read that starts at or past the end fails with this code, which is
    // no error here.
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    error = errno_value(GetLastError());
    return -1;
  }
  return got;
}

std::int64_t since_1970(const FILETIME& time) {
  // 100-nanosecond intervals since 1601.
  const ULONGLONG ticks = static_cast<ULONGLONG>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
  return static_cast<std::int64_t>(ticks) - unix_epoch;
}

bool stamp_of_open_file(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& info, file_stamp& stamp) {
  FILE_BASIC_INFO basic;
  if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) == 0) return false;
  const auto size = static_cast<std::int64_t>(static_cast<ULONGLONG>(info.nFileSizeHigh) << 32 |
                                              info.nFileSizeLow);
  // Times 100 turns the units into nanoseconds: a write one second after the epoch is 10,000,000
  // units, thus 1,000,000,000.
  stamp = {size, since_1970(info.ftLastWriteTime) * 100,
           (basic.ChangeTime.QuadPart - unix_epoch) * 100, identity_of(info)};
  return true;
}

directory open_directory(const std::string& path, int& error) {
  const std::wstring wide = long_path(path);
  if (wide.empty()) {
    error = errno_value(GetLastError());
    return {};
  }
  // Held without FILE_SHARE_DELETE: while the run goes on, nobody renames or replaces it.
  const HANDLE handle =
      CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = errno_value(GetLastError());
    return {};
  }
  BY_HANDLE_FILE_INFORMATION info;
  // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open directories, but it opens plain files as
  // well, so the attribute decides.
  if (!identify(handle, info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    error = errno_value(ERROR_DIRECTORY);
    CloseHandle(handle);
    return {};
  }
  return directory(new directory_state{handle});
}

std::optional<file_identity> directory_identity(const directory& dir) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!identify(dir->handle, info)) return {};
  return identity_of(info);
}

named_directory names_directory(const std::string& path, const directory& dir, int& error) {
  const std::wstring wide = long_path(path);
  if (wide.empty()) {
    error = errno_value(GetLastError());
    return named_directory::unknown;
  }
  // Opened without FILE_FLAG_OPEN_REPARSE_POINT, so links are followed and the comparison is with
  // their target.
  const HANDLE named = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // Nothing at the path, or no directory on the way to it: the directory has gone.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return named_directory::other;
    error = errno_value(code);
    return named_directory::unknown;
  }
  BY_HANDLE_FILE_INFORMATION named_info;
  BY_HANDLE_FILE_INFORMATION opened_info;
  named_directory found = named_directory::unknown;
  if (!identify(named, named_info) || !identify(dir->handle, opened_info)) {
    // Taken before CloseHandle below, which could replace the code.
    error = errno_value(GetLastError());
  } else {
    found = same_file(named_info, opened_info) ? named_directory::same : named_directory::other;
  }
  CloseHandle(named);
  return found;
}

}  // namespace platform
