#include <windows.h>
// After windows.h, whose types they use.
#include <aclapi.h>
#include <bcrypt.h>
#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "pkzip/archive_file.h"
#include "pkzip/hidden_files.h"
#include "platform/directory_access-win32.h"
#include "platform/wide-win32.h"

// What a file open here is: its attributes, size, times and identity as the system gives them.
using file_info = BY_HANDLE_FILE_INFORMATION;

struct lock_state {
  HANDLE handle;
};

struct archive_state {
  HANDLE handle;
  file_info info;
};

struct copy_state {
  HANDLE handle;  // opened for deletion, so that a copy not put in place goes by its handle
  bool placed = false;
};

struct member_state {
  HANDLE handle;
  file_info info;
};

// A member's DACL is not looked at: the archive keeps its own, or its folder's.
struct access_state {};

namespace {

// A handle that is always closed, also when it was not opened.
void close(HANDLE handle) {
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
}

}  // namespace

// A failed close loses nothing: the other files are only read, and a copy is flushed before it
// is put in place, or else removed.
template <>
void platform::closer<lock_state>::operator()(lock_state* state) const {
  close(state->handle);
  delete state;
}

template <>
void platform::closer<archive_state>::operator()(archive_state* state) const {
  close(state->handle);
  delete state;
}

template <>
void platform::closer<copy_state>::operator()(copy_state* state) const {
  // A copy that stays is a leftover, which the next update removes.
  if (!state->placed) platform::delete_open(state->handle);
  close(state->handle);
  delete state;
}

template <>
void platform::closer<member_state>::operator()(member_state* state) const {
  close(state->handle);
  delete state;
}

template <>
void platform::closer<access_state>::operator()(access_state* state) const {
  delete state;
}

namespace {

// How many random names the copy tries, each taken one being a file that another program made
// at that very moment, before it gives up.
constexpr int name_tries = 8;

// What a name of the directory holds, a reparse point not followed.
enum class file_kind { none, plain, link, other };

std::string reason(DWORD code) { return std::strerror(platform::errno_value(code)); }

int last_error() { return platform::errno_value(GetLastError()); }

bool is_missing(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// A plain file here is what the system's rules let an archive or a member be: no directory, no
// reparse point, no device. Hidden files are plain, the archive's lock file being one of them.
file_kind kind_of(const file_info& info) {
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return file_kind::link;
  const DWORD not_plain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
  return (info.dwFileAttributes & not_plain) != 0 ? file_kind::other : file_kind::plain;
}

std::uint64_t size_of(const file_info& info) {
  return static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
}

file_time time_of(const FILETIME& time) {
  constexpr std::int64_t ticks_per_second = 10'000'000;
  const std::int64_t ticks = platform::since_1970(time);
  // Whole seconds rounded down, so that a time before 1970 keeps its part of a second.
  std::int64_t seconds = ticks / ticks_per_second;
  std::int64_t rest = ticks % ticks_per_second;
  if (rest < 0) {
    rest += ticks_per_second;
    --seconds;
  }
  return {seconds, static_cast<std::uint32_t>(rest * 100)};
}

member_status status_of(const file_info& info) {
  // Unix's mode bits as the read-only attribute gives them.
  const bool read_only = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  return {size_of(info), time_of(info.ftLastWriteTime), time_of(info.ftLastAccessTime),
          time_of(info.ftCreationTime),
          read_only ? std::uint32_t{0100444} : std::uint32_t{0100644}};
}

// What `name` in `dir` is now, with its information in `info`; none when it cannot be opened.
file_kind look_at(const platform::directory& dir, const std::string& name, file_info& info) {
  const HANDLE handle = platform::open_named(dir, name, 0);
  if (handle == INVALID_HANDLE_VALUE) return file_kind::none;
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  close(handle);
  return known ? kind_of(info) : file_kind::none;
}

// The copies in `dir` beside the archive `archive`, of live runs and of killed ones. Nothing when
// the directory cannot be listed: then the leftovers wait for the next update.
void list_copies(const platform::directory& dir, std::string_view archive,
                 std::vector<std::string>& found) {
  const HANDLE listing =
      platform::open_in_directory(dir, L"", FILE_LIST_DIRECTORY, FILE_DIRECTORY_FILE);
  if (listing == INVALID_HANDLE_VALUE) return;
  std::vector<unsigned char> entries(std::size_t{64} * 1024);
  while (GetFileInformationByHandleEx(listing, FileFullDirectoryInfo, entries.data(),
                                      static_cast<DWORD>(entries.size())) != 0) {
    for (std::size_t next = 0;;) {
      FILE_FULL_DIR_INFO record;
      const unsigned char* at = entries.data() + next;
      std::memcpy(&record, at, sizeof record);
      const std::string name = platform::from_wide(std::wstring_view(
          reinterpret_cast<const wchar_t*>(at + offsetof(FILE_FULL_DIR_INFO, FileName)),
          record.FileNameLength / sizeof(wchar_t)));
      if (is_copy_name(archive, name)) found.push_back(name);
      if (record.NextEntryOffset == 0) break;
      next += record.NextEntryOffset;
    }
  }
  close(listing);
}

// Removes `name` when it is a plain file that nobody holds open: a live run's copy is held
// without sharing.
void remove_unless_held(const platform::directory& dir, const std::string& name) {
  const HANDLE handle = platform::create_in_directory(
      dir, platform::to_wide(name), DELETE | FILE_READ_ATTRIBUTES, 0, FILE_OPEN, 0,
      FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
  if (handle == INVALID_HANDLE_VALUE) return;
  file_info info;
  if (GetFileInformationByHandle(handle, &info) != 0 && kind_of(info) == file_kind::plain) {
    platform::delete_open(handle);  // a leftover that stays goes next time
  }
  close(handle);
}

bool random_bytes(unsigned char* bytes, std::size_t length) {
  return BCRYPT_SUCCESS(
      BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(length), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

// Gives the copy its attributes for the archive's place: those of a new file, no longer hidden.
bool unhide(HANDLE handle) {
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) != 0;
}

// Renames the file open in `handle` to `name` in `dir` itself; over a file of that name only when
// `replace`. False with the system's error code for GetLastError when it cannot. The system call
// itself: SetFileInformationByHandle makes the name a path of the current directory's first.
bool rename_in(const platform::directory& dir, HANDLE handle, const std::string& name,
               bool replace) {
  const std::wstring wide = platform::to_wide(name);
  const std::size_t size =
      offsetof(FILE_RENAME_INFORMATION, FileName) + (wide.size() + 1) * sizeof(WCHAR);
  std::vector<unsigned char> buffer(std::max(size, sizeof(FILE_RENAME_INFORMATION)));
  auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
  rename->ReplaceIfExists = replace ? TRUE : FALSE;
  rename->RootDirectory = platform::directory_handle(dir);
  rename->FileNameLength = static_cast<ULONG>(wide.size() * sizeof(WCHAR));
  std::memcpy(rename->FileName, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
  IO_STATUS_BLOCK io{};
  const NTSTATUS status = NtSetInformationFile(
      handle, &io, rename, static_cast<ULONG>(buffer.size()), FileRenameInformation);
  if (NT_SUCCESS(status)) return true;
  SetLastError(RtlNtStatusToDosError(status));
  return false;
}

// An archive with the read-only attribute is protected, as a day log is; one that this run may
// not open for writing is another's (or held by another program), which a rename would take
// over. A name gone meanwhile is the archive replaced: the update starts again.
outcome check_replaceable(const target& t, const archive_state& old) {
  if ((old.info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) return refuse_read_only(t);
  const HANDLE handle = platform::open_named(t.place.directory, t.name, FILE_WRITE_DATA);
  if (handle != INVALID_HANDLE_VALUE) {
    close(handle);
    return outcome::done;
  }
  const DWORD error = GetLastError();
  return is_missing(error) ? outcome::retry : cannot_write_archive(t, platform::errno_value(error));
}

// Gives the copy the DACL of the archive `old`, as ReplaceFileW does: its own entries, and those
// it inherits from the folder unless it was protected from them. Returns the system's error code.
DWORD copy_dacl(const archive_state& old, HANDLE copy) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD error = GetSecurityInfo(old.handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, &dacl, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) return error;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (GetSecurityDescriptorControl(descriptor, &control, &revision) == 0) {
    error = GetLastError();
  } else {
    const SECURITY_INFORMATION inheritance = (control & SE_DACL_PROTECTED) != 0
                                                 ? PROTECTED_DACL_SECURITY_INFORMATION
                                                 : UNPROTECTED_DACL_SECURITY_INFORMATION;
    error = SetSecurityInfo(copy, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | inheritance, nullptr,
                            nullptr, dacl, nullptr);
  }
  LocalFree(descriptor);
  return error;
}

}  // namespace

outcome check_archive_name(const target& t) {
  file_info info;
  switch (look_at(t.place.directory, t.name, info)) {
    case file_kind::link:
      return refuse_link(t);
    case file_kind::other:
      return not_plain_file(t);
    default:
      return outcome::done;
  }
}

outcome lock_archive(const target& t, archive_lock& lock) {
  const platform::directory& dir = t.place.directory;
  const std::string lock_name = lock_file_name(t.name);
  const HANDLE handle = platform::create_in_directory(
      dir, platform::to_wide(lock_name), GENERIC_READ | FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN_IF, FILE_ATTRIBUTE_HIDDEN,
      FILE_OPEN_REPARSE_POINT);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    file_info info;
    return look_at(dir, lock_name, info) != file_kind::none
               ? cannot_open_lock_file(t, platform::errno_value(error))
               : cannot_write(t, platform::errno_value(error));
  }
  lock.reset(new lock_state{handle});
  file_info opened;
  if (GetFileInformationByHandle(handle, &opened) == 0) {
    return cannot_lock(t, last_error());
  }
  if (kind_of(opened) != file_kind::plain) {
    return lock_file_not_a_file(t);
  }
  OVERLAPPED at{};
  if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) == 0) {
    return cannot_lock(t, last_error());
  }
  file_info named;
  if (look_at(dir, lock_name, named) != file_kind::plain || !platform::same_file(opened, named)) {
    return outcome::retry;
  }
  return outcome::done;
}

outcome open_archive(const target& t, archive_read& archive) {
  // READ_CONTROL for its DACL, which the new archive takes.
  const HANDLE handle =
      platform::open_named(t.place.directory, t.name, FILE_READ_DATA | READ_CONTROL);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return is_missing(error) ? outcome::done : fail(t, reason(error));
  }
  archive.reset(new archive_state{handle, {}});
  if (GetFileInformationByHandle(handle, &archive->info) == 0) {
    return fail(t, reason(GetLastError()));
  }
  switch (kind_of(archive->info)) {
    case file_kind::link:
      return refuse_link(t);
    case file_kind::plain:
      return outcome::done;
    default:
      return not_plain_file(t);
  }
}

std::uint64_t archive_size(const archive_read& archive) {
  return archive ? size_of(archive->info) : 0;
}

std::int64_t read_archive(const archive_read& archive, std::uint64_t at, void* data,
                          std::uint64_t length, int& error) {
  return platform::read_handle_at(archive->handle, at, data, length, error);
}

// A live run holds its copy open without sharing; every other copy is a leftover, and removed.
// Called with the archive locked, so no run on it is between its copy and its rename. No other
// file has a copy's name: the lock file, the sysop's own files and what earlier versions left
// stay.
void remove_leftovers(const target& t) {
  std::vector<std::string> found;
  list_copies(t.place.directory, t.name, found);
  for (const std::string& name : found) remove_unless_held(t.place.directory, name);
}

namespace {

// A hidden file of a copy's name beside the archive, never one that was there before, held
// without sharing for as long as this run lives, so that no other run takes it for a leftover.
// It gets the attributes of a new file, and its folder's DACL, which it inherits.
outcome create_hidden(const target& t, archive_copy& copy) {
  for (int attempt = 0; attempt < name_tries; ++attempt) {
    unsigned char random[copy_suffix_length];
    if (!random_bytes(random, sizeof random)) {
      return no_random_name(t, platform::errno_value(ERROR_GEN_FAILURE));
    }
    const HANDLE handle = platform::create_in_directory(
        t.place.directory, platform::to_wide(copy_name(t.name, random)),
        GENERIC_READ | GENERIC_WRITE | DELETE | WRITE_DAC, 0, FILE_CREATE, FILE_ATTRIBUTE_HIDDEN,
        FILE_NON_DIRECTORY_FILE);
    if (handle != INVALID_HANDLE_VALUE) {
      copy.reset(new copy_state{handle});
      return outcome::done;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) {
      return cannot_write(t, platform::errno_value(error));
    }
  }
  return every_name_taken(t);
}

}  // namespace

// The copy is hidden until it takes the archive's place, with the old archive's DACL or, for a
// new one, the folder's. Unix's permission bits of the members mean nothing here, and their DACLs
// are not looked at: none is left out.
outcome create_copy(const target& t, const archive_read& old, members_access&, archive_copy& copy,
                    std::vector<const member_file*>&) {
  if (const outcome checked = check_replaceable(t, old); checked != outcome::done) return checked;
  if (const outcome created = create_hidden(t, copy); created != outcome::done) return created;
  const DWORD error = old ? copy_dacl(*old, copy->handle) : ERROR_SUCCESS;
  return error == ERROR_SUCCESS ? outcome::done : cannot_write(t, platform::errno_value(error));
}

bool write_copy(const archive_copy& copy, std::uint64_t at, const void* data, std::uint64_t length,
                int& error) {
  const auto* bytes = static_cast<const char*>(data);
  for (std::uint64_t done = 0; done < length;) {
    OVERLAPPED to{};
    to.Offset = static_cast<DWORD>(at + done);
    to.OffsetHigh = static_cast<DWORD>((at + done) >> 32);
    DWORD put = 0;
    const auto asked = static_cast<DWORD>(std::min<std::uint64_t>(length - done, 1U << 30));
    if (WriteFile(copy->handle, bytes + done, asked, &put, &to) == 0) {
      error = last_error();
      return false;
    }
    done += put;
  }
  return true;
}

bool flush_copy(const archive_copy& copy, int& error) {
  if (FlushFileBuffers(copy->handle) != 0) return true;
  error = last_error();
  return false;
}

outcome check_replaceable(const target& t, const archive_read& old) {
  return old ? check_replaceable(t, *old) : outcome::done;
}

outcome create_scratch(const target& t, archive_copy& scratch) { return create_hidden(t, scratch); }

std::int64_t read_copy(const archive_copy& copy, std::uint64_t at, void* data, std::uint64_t length,
                       int& error) {
  return platform::read_handle_at(copy->handle, at, data, length, error);
}

outcome put_in_place(const target& t, const archive_read& old, archive_copy& copy) {
  const platform::directory& dir = t.place.directory;
  if (old) {
    file_info now;
    if (look_at(dir, t.name, now) != file_kind::plain || !platform::same_file(now, old->info)) {
      return outcome::retry;
    }
    // The system replaces no file that is open, and the archive as it was is read no more.
    close(old->handle);
    old->handle = INVALID_HANDLE_VALUE;
  }
  if (!unhide(copy->handle)) return cannot_write(t, last_error());
  if (!rename_in(dir, copy->handle, t.name, static_cast<bool>(old))) {
    const DWORD error = GetLastError();
    if (!old && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) {
      return outcome::retry;
    }
    return cannot_write(t, platform::errno_value(error));
  }
  copy->placed = true;
  // The rename reaches the disk with the file's own metadata.
  return FlushFileBuffers(copy->handle) != 0 ? outcome::done : cannot_write(t, last_error());
}

outcome look_at_member(const target& t, const member_file& file, member_look& look) {
  file_info info{};
  const HANDLE handle = platform::open_named(*file.directory, file.name, 0);
  if (handle == INVALID_HANDLE_VALUE) return cannot_read(t, file, last_error());
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  const int error = last_error();
  close(handle);
  if (!known) return cannot_read(t, file, error);
  if (kind_of(info) != file_kind::plain) return member_not_plain_file(t, file);
  look = {status_of(info), platform::identity_of(info)};
  return outcome::done;
}

bool is_archive(const member_look& look, const archive_read& archive) {
  return archive && look.identity == platform::identity_of(archive->info);
}

outcome open_member(const target& t, const member_file& file, member_read& member) {
  const HANDLE handle =
      platform::open_named(*file.directory, file.name, FILE_READ_DATA, FILE_SEQUENTIAL_ONLY);
  if (handle == INVALID_HANDLE_VALUE) return cannot_read(t, file, last_error());
  member.reset(new member_state{handle, {}});
  if (GetFileInformationByHandle(handle, &member->info) == 0) {
    return cannot_read(t, file, last_error());
  }
  if (kind_of(member->info) != file_kind::plain) return member_not_plain_file(t, file);
  return outcome::done;
}

void note_member(members_access&, const member_file&) {}

outcome note_member(const target&, members_access&, const member_file&, const member_read&) {
  return outcome::done;
}

member_status status_of(const member_read& member) { return status_of(member->info); }

platform::file_identity identity_of(const member_read& member) {
  return platform::identity_of(member->info);
}

bool is_archive(const member_read& member, const archive_read& archive) {
  return archive && platform::same_file(member->info, archive->info);
}

std::int64_t read_member(const member_read& member, void* data, std::uint64_t length, int& error) {
  DWORD got = 0;
  const auto asked = static_cast<DWORD>(std::min<std::uint64_t>(length, 1U << 30));
  if (ReadFile(member->handle, data, asked, &got, nullptr) == 0) {
    error = last_error();
    return -1;
  }
  return got;
}
