// A stand-in for pkzip.exe in the Windows tests: writes its arguments, as the C library's startup
// code gives them to it, and the TEVRASK_LOG_DIRECTORY it was given, each in UTF-8 and ended by a
// NUL, to the file that STAND_IN_CALLS names, says something on standard output, which the run
// must not show, and exits with the status that STAND_IN_STATUS holds (0 when unset).

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string utf8(const wchar_t* wide) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
  return text;  // with its NUL
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::string record;
  for (int i = 1; i < argc; ++i) record += utf8(argv[i]);
  const wchar_t* identity = _wgetenv(L"TEVRASK_LOG_DIRECTORY");
  record += utf8(identity != nullptr ? identity : L"");
  const wchar_t* calls = _wgetenv(L"STAND_IN_CALLS");
  if (calls == nullptr) return 2;
  FILE* out = _wfopen(calls, L"ab");
  if (out == nullptr) return 2;
  std::fwrite(record.data(), 1, record.size(), out);
  std::fclose(out);
  std::puts("pkzip's own output");
  const wchar_t* status = _wgetenv(L"STAND_IN_STATUS");
  return status != nullptr ? _wtoi(status) : 0;
}
