#pragma once

#include <cstdarg>

namespace platform {

// The clear and the colours show on a terminal that takes escape sequences (standard error is a
// terminal, TERM is not "dumb", NO_COLOR is unset or empty), or on Windows on a console (NO_COLOR
// unset or empty); elsewhere the console gets the text alone. Between console writes the
// terminal or console is left in its own attributes.

// Decides, once, how the console is written: takes the character set from the environment and
// looks at what standard error is. Comes before any other console call.
void set_up_console();

// Clears the screen and puts the cursor in its top-left corner.
void clrscr();

// Sets the text attribute (dos/text_attribute.h) of all console output that follows: its
// foreground colour and its blink bit.
void textcolor(int attribute);

// Writes formatted text on the console at once, unbuffered. The format is the program's own text
// in code page 437, with no conversions but %s, %u, %zu and %%. The %s values are file names
// (UTF-8 on Windows), written as they are except on a terminal or console, where what is not
// printable in them shows as "?".
void vcprintf(const char* format, va_list args);

// From hold_console to release_console, console text off a terminal is kept and written at the
// release, in one write; a terminal still shows each write at once.
void hold_console();
void release_console();

}  // namespace platform
