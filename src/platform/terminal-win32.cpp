#include <windows.h>

#include "dos/console_text.h"
#include "platform/terminal.h"

namespace platform {

namespace {

struct consoles {
  bool output;
  bool error;
};

bool is_console(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

std::string shown_on(stream which, std::string_view text) {
  static const consoles found{is_console(STD_OUTPUT_HANDLE), is_console(STD_ERROR_HANDLE)};
  const bool console = which == stream::standard_output ? found.output : found.error;
  // The names inside the program are UTF-8, whatever the console's code page.
  return console ? dos::printable_utf8_name(text) : dos::name_without_controls(text);
}

}  // namespace platform
