#pragma once

// The console on standard error: its clear, its colours and its text.

#include <string_view>

#include "dos/console_text.h"
#include "dos/line_format.h"

namespace platform {

// The clear and the colours show on a terminal that takes escape sequences (standard error is a
// terminal, TERM is not "dumb", NO_COLOR is unset or empty), or on Windows on a console (NO_COLOR
// unset or empty); elsewhere the console gets the text alone. Between console writes the
// terminal or console is left in its own attributes.

// Decides, once, how the console is written, from what standard error is and the character set
// (platform/standard_streams.h): comes after set_up_standard_streams and before any other console
// call.
void set_up_console();

// Clears the screen and puts the cursor in its top-left corner.
void clrscr();

// Sets the text attribute (dos/text_attribute.h) of all console output that follows: its
// foreground colour and its blink bit; a negative one sets none, the terminal's own attributes.
void textcolor(int attribute);

// Writes formatted text (dos/console_text.h), a line of `severity`, on the console at once,
// unbuffered. Its own text is the program's in code page 437; its values are file names (UTF-8 on
// Windows) and numbers, written as they are except on a terminal or console, where what is not
// printable in them shows as "?". Off a terminal or console a status line is not written at all,
// and on the system's journal the line begins with its severity's priority.
void cputs(const dos::formatted_text& text, dos::severity severity);

// From hold_console to release_console, console text off a terminal is kept and written at the
// release, in one write; a terminal still shows each write at once. console_held says whether the
// console is held, so that what goes with its lines can be held with them.
void hold_console();
void release_console();
bool console_held();

// What the console's source for each system shares with console.cpp, the same on every system.
namespace console_detail {

// Writes console text off a terminal or console, a line of `severity`: a status line not at all
// (only a screen can show a line written over by the next), any other as dos::plain_form has it,
// with the journal's priority of its severity; at once, or kept while the console is held.
void write_plain(const dos::formatted_text& text, dos::severity severity);

// Writes `bytes` on the console as they are; defined by each system's source.
void write_all(std::string_view bytes);

}  // namespace console_detail

}  // namespace platform
