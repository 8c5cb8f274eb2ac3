#include <windows.h>
#include <winternl.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "dos/wildcard.h"
#include "platform/dir_search.h"
#include "platform/directory-win32.h"
#include "platform/wide-win32.h"

namespace platform {

struct dir_search {
  HANDLE handle;
  std::string pattern;
  std::vector<unsigned char> entries;  // a batch of FILE_FULL_DIR_INFO records
  std::size_t next = 0;  // the offset of the next record; entries.size() after the last
};

template <>
void closer<dir_search>::operator()(dir_search* open) const {
  CloseHandle(open->handle);
  delete open;
}

namespace {

// Room for a few hundred names a call.
constexpr std::size_t batch_size = std::size_t{64} * 1024;

// Reads the next batch of records: found, end at the end of the directory, or failed, with
// `error` set, when reading fails.
search_result read_batch(dir_search& search, int& error) {
  search.entries.resize(batch_size);
  if (GetFileInformationByHandleEx(search.handle, FileFullDirectoryInfo, search.entries.data(),
                                   static_cast<DWORD>(search.entries.size())) == 0) {
    const DWORD code = GetLastError();
    if (code == ERROR_NO_MORE_FILES) return search_result::end;
    error = errno_value(code);
    return search_result::failed;
  }
  search.next = 0;
  return search_result::found;
}

}  // namespace

search_result findfirst(const directory& directory, const std::string& pattern, ffblk& ff) {
  ff.search.reset();
  ff.ff_errno = 0;
  // A search of its own, at the start of the directory, whatever other searches of it do.
  const HANDLE handle = open_in_directory(directory, L"", FILE_LIST_DIRECTORY, FILE_DIRECTORY_FILE);
  if (handle == INVALID_HANDLE_VALUE) {
    ff.ff_errno = errno_value(GetLastError());
    return search_result::failed;
  }
  ff.search.reset(new dir_search{handle, pattern, {}, 0});
  return findnext(ff);
}

search_result findnext(ffblk& ff) {
  if (!ff.search) return search_result::end;
  dir_search& search = *ff.search;
  for (;;) {
    if (search.next >= search.entries.size()) {
      const search_result read = read_batch(search, ff.ff_errno);
      if (read != search_result::found) {
        ff.search.reset();
        return read;
      }
    }
    FILE_FULL_DIR_INFO record;
    const unsigned char* at = search.entries.data() + search.next;
    std::memcpy(&record, at, sizeof record);
    search.next =
        record.NextEntryOffset == 0 ? search.entries.size() : search.next + record.NextEntryOffset;
    if (!is_plain_file(record.FileAttributes)) continue;
    const std::wstring name(
        reinterpret_cast<const wchar_t*>(at + offsetof(FILE_FULL_DIR_INFO, FileName)),
        record.FileNameLength / sizeof(wchar_t));
    std::string utf8 = from_wide(name);
    if (!dos::matches_wildcard(search.pattern, utf8)) continue;
    ff.ff_name = std::move(utf8);
    return search_result::found;
  }
}

}  // namespace platform
