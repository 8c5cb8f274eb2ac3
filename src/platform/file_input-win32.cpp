#include <windows.h>
#include <winternl.h>

#include "platform/directory-win32.h"
#include "platform/file_input.h"
#include "platform/wide-win32.h"

namespace platform {

struct input_state {
  HANDLE handle;
  file_stamp stamp;  // as it was opened
};

// A failed close loses nothing: the file was only read.
template <>
void closer<input_state>::operator()(input_state* open) const {
  CloseHandle(open->handle);
  delete open;
}

opening open_input(const directory& dir, const std::string& name, input_file& file, int& error) {
  // A directory is opened too, so that it is told apart as no plain file, as on other systems.
  const HANDLE handle = open_in_directory(dir, to_wide(name), GENERIC_READ | FILE_READ_ATTRIBUTES,
                                          FILE_OPEN_REPARSE_POINT | FILE_SEQUENTIAL_ONLY);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    error = errno_value(code);
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? opening::no_plain_file
                                                                        : opening::failed;
  }
  file.reset(new input_state{handle, {}});
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(handle, &info) == 0) {
    error = errno_value(GetLastError());
    file.reset();
    return opening::failed;
  }
  if (!is_plain_file(info.dwFileAttributes)) {
    file.reset();
    return opening::no_plain_file;
  }
  if (stamp_of_open_file(handle, info, file->stamp)) return opening::opened;
  error = errno_value(GetLastError());
  file.reset();
  return opening::failed;
}

file_stamp stamp_of(const input_file& file) { return file->stamp; }

std::int64_t read_input(const input_file& file, void* data, std::size_t length, int& error) {
  DWORD got = 0;
  const DWORD asked = length > MAXDWORD ? MAXDWORD : static_cast<DWORD>(length);
  if (ReadFile(file->handle, data, asked, &got, nullptr) == 0) {
    error = errno_value(GetLastError());
    return -1;
  }
  return got;
}

std::int64_t read_input_at(const input_file& file, std::uint64_t at, void* data, std::size_t length,
                           int& error) {
  return read_handle_at(file->handle, at, data, length, error);
}

bool rewind_input(const input_file& file, int& error) {
  if (SetFilePointerEx(file->handle, LARGE_INTEGER{}, nullptr, FILE_BEGIN) != 0) return true;
  error = errno_value(GetLastError());
  return false;
}

bool flush_to_disk(const directory& dir, const std::string& name, int& error) {
  // FlushFileBuffers takes only a handle that may write; a file with the read-only attribute
  // refuses one. Every sharing is given, so that no other program's use of the file is in the way.
  const HANDLE handle = open_named(dir, name, GENERIC_WRITE, FILE_NON_DIRECTORY_FILE);
  if (handle == INVALID_HANDLE_VALUE) {
    error = errno_value(GetLastError());
    return false;
  }
  // The name that a rename gave the file reaches the disk with the file's own metadata.
  const bool flushed = FlushFileBuffers(handle) != 0;
  if (!flushed) error = errno_value(GetLastError());
  CloseHandle(handle);
  return flushed;
}

}  // namespace platform
