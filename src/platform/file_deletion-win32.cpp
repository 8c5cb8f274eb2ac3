#include <windows.h>
#include <winternl.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/directory-win32.h"
#include "platform/file_deletion.h"
#include "platform/wide-win32.h"

namespace platform {

namespace {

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
open_file open_plain(const directory& dir, const std::string& name, ACCESS_MASK access) {
  return open_file(open_named(dir, name, access, FILE_NON_DIRECTORY_FILE));
}

// What remove makes of the file that open_plain opened, or did not, as it is now: removal::removed
// when it may be deleted; the stamp of a plain file into `stamp`.
deletion look_at(const open_file& file, file_stamp& stamp) {
  if (file.handle == INVALID_HANDLE_VALUE) return {removal::failed, errno_value(GetLastError())};
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(file.handle, &info) == 0) {
    return {removal::failed, errno_value(GetLastError())};
  }
  if (!is_plain_file(info.dwFileAttributes)) return {removal::no_plain_file};
  if (!stamp_of_open_file(file.handle, info, stamp)) {
    return {removal::failed, errno_value(GetLastError())};
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) return {removal::read_only};
  return {removal::removed};
}

deletion deleted(const open_file& file) {
  if (delete_open(file.handle)) return {removal::removed};
  return {removal::failed, errno_value(GetLastError())};
}

}  // namespace

std::optional<file_stamp> stamp_file(const directory& dir, const std::string& name) {
  const open_file file = open_plain(dir, name, 0);
  if (file.handle == INVALID_HANDLE_VALUE) {
    // None is no plain file: its deletion is refused.
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return file_stamp{};
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(file.handle, &info) == 0) return std::nullopt;
  if (!is_plain_file(info.dwFileAttributes)) return file_stamp{};
  file_stamp stamp;
  if (!stamp_of_open_file(file.handle, info, stamp)) return std::nullopt;
  return stamp;
}

std::optional<std::string> name_on_disk(const directory& dir, const std::string& name) {
  // A directory or a reparse point of that name is a file there too.
  const open_file file(
      open_in_directory(dir, to_wide(name), FILE_READ_ATTRIBUTES, FILE_OPEN_REPARSE_POINT));
  if (file.handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    return name;
  }
  // The file's path from the volume's root, in the case of its directory entry; room for the
  // longest path the system has, since a log directory's may be longer than MAX_PATH.
  std::vector<unsigned char> buffer(sizeof(FILE_NAME_INFO) + 32767 * sizeof(WCHAR));
  auto* const info = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
  if (GetFileInformationByHandleEx(file.handle, FileNameInfo, info,
                                   static_cast<DWORD>(buffer.size())) == 0) {
    return name;
  }
  const std::wstring_view path(info->FileName, info->FileNameLength / sizeof(WCHAR));
  const std::wstring_view found = path.substr(path.find_last_of(L'\\') + 1);
  // Only the case can differ from the name asked for.
  return found.size() == to_wide(name).size() ? from_wide(found) : name;
}

deletion remove(const directory& dir, const std::string& name) {
  const open_file file = open_plain(dir, name, DELETE);
  file_stamp stamp;
  const deletion looked = look_at(file, stamp);
  return looked.outcome == removal::removed ? deleted(file) : looked;
}

std::optional<present_removal> remove_present(const directory& dir, const std::string& name) {
  std::optional<std::string> on_disk = name_on_disk(dir, name);
  if (!on_disk) return std::nullopt;
  const deletion removed = remove(dir, *on_disk);
  return present_removal{std::move(*on_disk), removed};
}

deletion deletability_of(const directory& dir, const std::string& name) {
  file_stamp stamp;
  return look_at(open_plain(dir, name, 0), stamp);
}

deletion remove_unchanged(const directory& dir, const std::string& name,
                          const file_stamp& expected) {
  const open_file file = open_plain(dir, name, DELETE);
  file_stamp now;
  const deletion looked = look_at(file, now);
  if (looked.outcome != removal::removed) return looked;
  if (now != expected) return {removal::changed};
  return deleted(file);
}

bool changed_since(const directory& dir, const std::string& name, const file_stamp& expected) {
  file_stamp now;
  look_at(open_plain(dir, name, 0), now);
  return now.size >= 0 && now != expected;
}
}  // namespace platform
