#include <windows.h>

#include <cstdio>
#include <string>

#include "dos/console_text.h"
#include "platform/standard_output.h"
#include "platform/standard_streams.h"
#include "platform/wide-win32.h"

// On a console, standard output is written as Unicode, as the console text is; elsewhere it is
// the C library's stream in text mode, each "\n" stored as "\r\n".

namespace platform {

namespace {

HANDLE console = nullptr;  // standard output's console, when it is one

}  // namespace

void set_up_standard_output() {
  if (kind_of(stream::standard_output).terminal) console = GetStdHandle(STD_OUTPUT_HANDLE);
  std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
}

void write_output(const dos::formatted_text& text, dos::severity severity) {
  if (console == nullptr) {
    const std::string bytes =
        dos::without_bells(text, priority_on(stream::standard_output, severity));
    // As on the console below: a lost line of standard output is not acted on.
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return;
  }
  std::wstring wide;
  for (const wchar_t c : to_wide(dos::joined(text))) {
    if (c == L'\n') wide += L'\r';
    wide += c;
  }
  DWORD written = 0;
  // Standard output has no failure the run could act on.
  WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

}  // namespace platform
