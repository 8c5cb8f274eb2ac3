#include <windows.h>

#include <cerrno>
#include <string>

#include "platform/file_output.h"
#include "platform/wide-win32.h"

namespace platform {

struct output_state {
  HANDLE handle;
};

template <>
void closer<output_state>::operator()(output_state* open) const {
  CloseHandle(open->handle);
  delete open;
}

namespace {

// Appending only: every write goes to the end of the file, whoever else writes there.
constexpr DWORD append_access = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
// Files appear and go between the calls only while other processes race this one.
constexpr int max_attempts = 8;

// `handle` ready for writing, or empty (and closed) when it is no plain file on a disk that may be
// written. The system refuses to write a read-only file, but not every one that stands for it does
// (Wine, run as root), so the attribute is looked at too.
output_file checked(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) != 0 &&
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0) {
    return output_file(new output_state{handle});
  }
  CloseHandle(handle);
  return {};
}

}  // namespace

output_file open(const char* name) {
  const std::wstring path = long_path(name);
  if (path.empty()) return {};
  for (int attempt = 0; attempt < max_attempts; ++attempt) {
    // Write access to a file with the read-only attribute, or to a directory, is refused to
    // everyone, administrators too.
    const HANDLE handle = CreateFileW(path.c_str(), append_access, sharing, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return checked(handle);
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return {};
    // A symbolic link whose target is missing is refused: nothing is created at its target.
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return {};
    const HANDLE created = CreateFileW(path.c_str(), append_access, sharing, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created != INVALID_HANDLE_VALUE) return checked(created);
    if (GetLastError() != ERROR_FILE_EXISTS) return {};
  }
  return {};
}

int write(const output_file& file, std::string_view text) {
  for (std::string_view rest = text; !rest.empty();) {
    DWORD written = 0;
    if (WriteFile(file->handle, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) ==
        0) {
      return errno_value(GetLastError());
    }
    if (written == 0) return EIO;  // no progress: the rest would never be written
    rest.remove_prefix(written);
  }
  return 0;
}

// NTFS does not expose a block of an earlier run as ext4 does (file_output-posix.cpp): the run's
// lines are flushed once, at the close.
int close(output_file& file) {
  const int flushed = FlushFileBuffers(file->handle) != 0 ? 0 : errno_value(GetLastError());
  file.reset();
  return flushed;
}

}  // namespace platform
