// Holds a file as a run of pkzip.exe holds one, or a directory's turn, for the Windows tests,
// until its standard input ends:
//   hold_file lock PATH   opens PATH, made if missing, with every sharing, and locks its first
//                         byte with LockFileEx: the turn a run takes on its archive's lock file;
//   hold_file open PATH   opens PATH without sharing: a live run's copy of its archive;
//   hold_file read PATH   opens PATH for reading, shared with readers only: a program that reads
//                         it and lets nobody write it meanwhile, as a backup may;
//   hold_file turn PATH   makes an event at the name of the turn of tevrask's runs on the
//                         directory PATH ("Global\tevrask-SERIAL:INDEX", of its volume's serial
//                         number and its file index), where a run's mutex then cannot be made.
// Says "held" on standard output once it holds it; exits 2 when it cannot.

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// The event at the name of the turn on the directory `path`, or nullptr.
HANDLE take_turn_name(const wchar_t* path) {
  const HANDLE dir = CreateFileW(path, FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (dir == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION info;
  const bool identified = GetFileInformationByHandle(dir, &info) != 0;
  CloseHandle(dir);
  if (!identified) return nullptr;
  const ULONGLONG index = static_cast<ULONGLONG>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  const std::wstring name = L"Global\\tevrask-" + std::to_wstring(info.dwVolumeSerialNumber) +
                            L":" + std::to_wstring(index);
  return CreateEventW(nullptr, TRUE, FALSE, name.c_str());
}

// The sharing with which `how` holds a file.
DWORD sharing(const wchar_t* how) {
  if (std::wcscmp(how, L"lock") == 0) return FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  return std::wcscmp(how, L"read") == 0 ? FILE_SHARE_READ : 0;
}

HANDLE hold_file(const wchar_t* path, const wchar_t* how) {
  const bool lock = std::wcscmp(how, L"lock") == 0;
  const HANDLE file =
      CreateFileW(path, GENERIC_READ, sharing(how), nullptr, lock ? OPEN_ALWAYS : OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  OVERLAPPED at{};
  if (lock && LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) == 0) return nullptr;
  return file;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const HANDLE held =
      std::wcscmp(argv[1], L"turn") == 0 ? take_turn_name(argv[2]) : hold_file(argv[2], argv[1]);
  if (held == nullptr) return 2;
  std::puts("held");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  CloseHandle(held);
  return 0;
}
