#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/arguments.h"
#include "platform/wide-win32.h"

namespace platform {

const char option_prefixes[] = "/-";
const char example_directory[] = "\\sbbs\\data\\logs\\";

// The C library's argv is in the ANSI code page, which cannot hold every name: the command
// line is read again in UTF-16.
std::vector<std::string> arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return {argv, argv + argc};
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) args.push_back(from_wide(wide[i]));
  LocalFree(wide);
  return args;
}

}  // namespace platform
