#pragma once

// Names as a standard stream shows them, printable on a terminal.

#include <string>
#include <string_view>

#include "platform/standard_streams.h"

namespace platform {

// `text`, which holds file names, as the standard stream `which` is to get it, as the console
// shows names: on a terminal (on Windows, a console) each character that is not printable there
// (each control character, C1 included, and each byte that is no character) becomes "?"; off one
// (a pipe, a file, the journal) each control character does (dos::name_without_controls) and the
// rest is the system's bytes as they are. What each stream is, and on POSIX the locale's character
// set, are as set_up_standard_streams found them.
std::string shown_on(stream which, std::string_view text);

}  // namespace platform
