#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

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

HANDLE turn_mutex(const directory& dir) {
  const std::string identity = directory_identity(dir);
  if (identity.empty()) return nullptr;
  const std::wstring name = L"Global\\tevrask-" + to_wide(identity);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
  if (ConvertStringSecurityDescriptorToSecurityDescriptorW(everyone_may_take_turns, SDDL_REVISION_1,
                                                           &attributes.lpSecurityDescriptor,
                                                           nullptr) == 0) {
    return nullptr;
  }
  const HANDLE mutex =
      CreateMutexExW(&attributes, name.c_str(), 0, SYNCHRONIZE | MUTEX_MODIFY_STATE);
  LocalFree(attributes.lpSecurityDescriptor);
  return mutex;
}

// The mutex's handle is never closed and the mutex, once taken, never released: the turn is the
// process's until it ends.
bool take(const directory& dir, DWORD wait) {
  const HANDLE mutex = turn_mutex(dir);
  // Without a mutex the run goes on unlocked, as it would alone.
  if (mutex == nullptr) return true;
  const DWORD result = WaitForSingleObject(mutex, wait);
  return result != WAIT_TIMEOUT;
}

}  // namespace

void lock_directory(const directory& dir) { take(dir, INFINITE); }

bool try_lock_directory(const directory& dir) { return take(dir, 0); }

}  // namespace platform
