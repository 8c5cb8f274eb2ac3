#include <windows.h>

#include <cerrno>
#include <optional>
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

using refusal = open_failure::refusal;

// Appending only: every write goes to the end of the file, whoever else writes there.
constexpr DWORD append_access = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
// Files appear and go between the calls only while other processes race this one.
constexpr int max_attempts = 8;

// Each of these ends an attempt, with `failure` set, and returns true.
bool refuse(open_failure& failure, refusal why, int error = 0) {
  failure = {why, error};
  return true;
}

bool system_error(open_failure& failure) {
  return refuse(failure, refusal::system_error, errno_value(GetLastError()));
}

// Why `handle` is refused: it is no plain file of one name on a disk that may be written; nothing
// when it is one. The system refuses to write a read-only file, but not every one that stands for
// it does (Wine, run as root), so the attribute is looked at too.
std::optional<open_failure> refusal_of(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) != FILE_TYPE_DISK) return open_failure{refusal::not_plain_file};
  if (GetFileInformationByHandle(handle, &info) == 0) {
    return open_failure{refusal::system_error, errno_value(GetLastError())};
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return open_failure{refusal::not_plain_file};
  }
  if (info.nNumberOfLinks > 1) return open_failure{refusal::several_names};
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return open_failure{refusal::system_error, EACCES};
  }
  return {};
}

// Takes `handle`, open for appending, as the file, or closes it when it is refused.
bool take(HANDLE handle, output_file& file, open_failure& failure) {
  if (const std::optional<open_failure> refused = refusal_of(handle)) {
    failure = *refused;
    CloseHandle(handle);
  } else {
    file = output_file(new output_state{handle});
  }
  return true;
}

// One attempt: looks at the file at `path`, for its attributes only, and opens that very file for
// appending once the look has found it a plain file of one name. True when it ends, with the file
// or with `failure`; false when another process made a file at the name in between.
bool try_open(const std::wstring& path, output_file& file, open_failure& failure) {
  // The look takes no access to the file's data, so it shares with every other open, and opens a
  // directory too, to tell it apart.
  const HANDLE looked = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, sharing | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (looked == INVALID_HANDLE_VALUE) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return system_error(failure);
    // A symbolic link whose target is missing is refused: nothing is created at its target.
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
      return refuse(failure, refusal::system_error, ENOENT);
    }
    const HANDLE created = CreateFileW(path.c_str(), append_access, sharing, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE) {
      return GetLastError() == ERROR_FILE_EXISTS ? false : system_error(failure);
    }
    return take(created, file, failure);
  }
  // The file looked at itself, whatever its name holds by now, is the one opened for appending.
  // Write access to a file with the read-only attribute is refused to everyone, administrators too.
  const std::optional<open_failure> refused = refusal_of(looked);
  const HANDLE opened =
      refused ? INVALID_HANDLE_VALUE : ReOpenFile(looked, append_access, sharing, 0);
  const DWORD error = GetLastError();
  CloseHandle(looked);
  if (refused) return refuse(failure, refused->why, refused->error);
  if (opened == INVALID_HANDLE_VALUE) {
    return refuse(failure, refusal::system_error, errno_value(error));
  }
  return take(opened, file, failure);
}

}  // namespace

output_file open(const char* name, open_failure& failure) {
  const std::wstring path = long_path(name);
  if (path.empty()) {
    failure = {refusal::system_error, errno_value(GetLastError())};
    return {};
  }
  output_file file;
  for (int attempt = 0; attempt < max_attempts; ++attempt) {
    if (try_open(path, file, failure)) return file;
  }
  // The names changed under every attempt.
  failure = {refusal::system_error, EAGAIN};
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
