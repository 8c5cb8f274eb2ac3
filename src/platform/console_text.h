#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace platform {

// The SGR escape sequence that, from a terminal's normal attributes, gives the text after it the
// foreground colour and the blink bit of a text attribute; the background bits are not used.
std::string sgr_sequence(int attribute);

// A file name as it may be shown on a terminal: each character that is not printable in the
// current locale, and each byte that is not part of a valid character, becomes "?".
std::string printable_name(std::string_view name);

// printf-style formatting of console text, whose formats use no conversions but %s, %u, %zu and
// %%. Each %s value is passed through printable_name when `printable_names` is set.
std::string vformat_console(const char* format, va_list args, bool printable_names);

}  // namespace platform
