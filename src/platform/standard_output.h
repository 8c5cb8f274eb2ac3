#pragma once

// The standard output stream, on which the usage text and the stops before the log is open go.

#include "dos/console_text.h"
#include "dos/line_format.h"

namespace platform {

// Sets up the standard output stream, as set_up_standard_streams found it: unbuffered when it is
// a terminal, so that its text stands before any console message that follows, and fully buffered
// otherwise. It is flushed whenever the process ends through exit or a return from main.
void set_up_standard_output();

// Writes formatted text (dos/console_text.h), a line of `severity`, on the standard output
// stream; lines end in "\n" alone, or on Windows, where the stream is in text mode, in "\r\n". Off
// a terminal or console the own text's bells are left out, and on the system's journal the line
// begins with its severity's priority. Text that cannot be written is lost without a word.
void write_output(const dos::formatted_text& text, dos::severity severity);

}  // namespace platform
