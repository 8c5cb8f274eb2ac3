#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace dos {

// A file name as it may be shown on a terminal: each character that is not printable in the
// current locale, and each byte that is not part of a valid character, becomes "?".
std::string printable_name(std::string_view name);

// A file name in UTF-8 as it may be shown on a console, whatever the locale: each control
// character (C0, DEL and C1), each surrogate and each byte that is not part of a valid UTF-8
// character becomes "?".
std::string printable_utf8_name(std::string_view name);

// printf-style formatting of console text, whose formats use no conversions but %s, %u, %zu and
// %%. Each %s value is passed through printable_name when `printable_names` is set.
std::string vformat_console(const char* format, va_list args, bool printable_names);

// As vformat_console, each %s value written as `shown` has it.
std::string vformat_console(const char* format, va_list args,
                            std::string (*shown)(std::string_view name));

// The line that plain console text is being written on, as a screen would show it.
struct screen_line {
  std::string cells;       // one byte a cell
  std::size_t cursor = 0;  // where the next byte goes
  bool error = false;      // a bell has been written on it
};

// Formats console text as vformat_console does, its %s values written as they are, and carries
// out on `line` what the format's own carriage returns, backspaces and bells do on a screen: a
// carriage return goes back to the start of the line, a backspace one cell back, a bell marks the
// line an error. Returns the lines that the text ends, each as the screen shows it and ended by
// "\n", with `error_prefix` in front when it is an error; what is left stays in `line`.
std::string vformat_plain(screen_line& line, const char* format, va_list args,
                          std::string_view error_prefix);

// A format of standard output as it is written off a terminal: its bells left out, and each line
// that held one begun with `error_prefix`.
std::string without_bells(std::string_view format, std::string_view error_prefix);

}  // namespace dos
