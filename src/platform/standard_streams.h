#pragma once

// The three standard streams: made sure to be open before anything else is, and what standard
// output and standard error are, looked at once for the whole program. Every writer on them asks
// here.

#include <string_view>

#include "dos/line_format.h"

namespace platform {

enum class stream { standard_output, standard_error };

// What a standard stream is.
struct stream_kind {
  bool terminal = false;  // a terminal, on Windows a console: names are shown printable there
  bool journal = false;   // the system's journal (JOURNAL_STREAM names it), never a terminal
};

// What set_up_standard_streams found.
struct streams_found {
  stream_kind output;
  stream_kind error;
  // A terminal shows UTF-8: the character set of the locale, on POSIX, which the C library's
  // LC_CTYPE is set to; always on Windows, whose console is written in Unicode.
  bool utf8 = true;
  // Standard error is a terminal or console that may be given colours: on POSIX one whose TERM
  // is not "dumb", and NO_COLOR is unset or empty.
  bool colours = false;
};

// Opens the null device on each of standard input, output and error that is closed, so that no
// directory or file the program opens later takes a standard stream's place, and what is written
// there goes nowhere instead of into that file; then looks at what standard output and standard
// error are, and on POSIX takes the character set from the environment. Comes before the program
// opens or writes anything. False when the null device cannot be opened: a standard stream may
// then still be closed.
bool set_up_standard_streams();

// What set_up_standard_streams found: before it, no stream is a terminal or the journal.
const streams_found& standard_streams();

// What the standard stream `which` is.
const stream_kind& kind_of(stream which);

// What a line of `severity` begins with on the stream `which`: when it is the system's journal,
// the priority that the journal files it under ("<3>" for an error, "<4>" for a warning), and
// otherwise, and for a line of information, nothing.
std::string_view priority_on(stream which, dos::severity severity);

// What each system's source gives standard_streams.cpp, which does the rest alike on every system.
namespace standard_streams_detail {

// Opens the null device on each closed standard stream; false when it cannot be opened.
bool open_closed_streams();

// Looks at what standard output and standard error are, as set_up_standard_streams says.
streams_found find_streams();

}  // namespace standard_streams_detail

}  // namespace platform
