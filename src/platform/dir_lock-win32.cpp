#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <optional>
#include <string>

#include "platform/dir_lock.h"
#include "platform/wide-win32.h"

// The turn is a mutex of the machine's Global namespace named after the directory's identity.
// A process that ends, however it ends, abandons the mutex it owns and the next waiter gets it;
// a lock file would have to be created in the log directory, which the run must not need to
// write in to take its turn.

namespace platform {

namespace {

// Every account may wait for the turn and take it, whoever made the mutex first.
constexpr wchar_t everyone_may_take_turns[] =
    L"D:(A;;0x00100001;;;WD)";  // SYNCHRONIZE | MODIFY_STATE

// The turn's mutex, or nullptr with `error` set to the system's error code.
HANDLE turn_mutex(const directory& dir, DWORD& error) {
  const std::optional<file_identity> identity = directory_identity(dir);
  // Its failure is that of the look at the directory, the last call it made.
  if (!identity) {
    error = GetLastError();
    return nullptr;
  }
  const std::wstring name = L"Global\\tevrask-" + to_wide(identity_text(*identity));
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
  if (ConvertStringSecurityDescriptorToSecurityDescriptorW(everyone_may_take_turns, SDDL_REVISION_1,
                                                           &attributes.lpSecurityDescriptor,
                                                           nullptr) == 0) {
    error = GetLastError();
    return nullptr;
  }
  const HANDLE mutex =
      CreateMutexExW(&attributes, name.c_str(), 0, SYNCHRONIZE | MUTEX_MODIFY_STATE);
  error = GetLastError();
  LocalFree(attributes.lpSecurityDescriptor);
  return mutex;
}

// The mutex's handle is never closed and the mutex, once taken, never released: the turn is the
// process's until it ends. An abandoned mutex is a turn taken: its run has ended.
lock_result take(const directory& dir, DWORD wait) {
  DWORD error = 0;
  const HANDLE mutex = turn_mutex(dir, error);
  if (mutex == nullptr) return {lock_outcome::failed, errno_value(error)};
  switch (WaitForSingleObject(mutex, wait)) {
    case WAIT_TIMEOUT:
      return {lock_outcome::held_by_another};
    case WAIT_FAILED:
      return {lock_outcome::failed, errno_value(GetLastError())};
    default:
      return {lock_outcome::taken};
  }
}

}  // namespace

lock_result lock_directory(const directory& dir) { return take(dir, INFINITE); }

lock_result try_lock_directory(const directory& dir) { return take(dir, 0); }

}  // namespace platform
