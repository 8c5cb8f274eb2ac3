// Holds a file as a run of pkzip.exe holds one, for the Windows tests, until its standard input
// ends:
//   hold_file lock PATH   opens PATH, made if missing, with every sharing, and locks its first
//                         byte with LockFileEx: the turn a run takes on its archive's lock file;
//   hold_file open PATH   opens PATH without sharing: a live run's copy of its archive.
// Says "held" on standard output once it holds the file; exits 2 when it cannot.

#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const bool lock = std::wcscmp(argv[1], L"lock") == 0;
  const HANDLE file = CreateFileW(
      argv[2], GENERIC_READ, lock ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : 0,
      nullptr, lock ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 2;
  OVERLAPPED at{};
  if (lock && LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) == 0) return 2;
  std::puts("held");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  CloseHandle(file);
  return 0;
}
