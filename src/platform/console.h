#pragma once

namespace platform {

// Text attributes for textcolor: a foreground colour, and the blink bit added to it.
enum console_colour : int {
  green = 2,
  red = 4,
  light_blue = 9,
  light_green = 10,
  light_red = 12,
  white = 15,
};
inline constexpr int blink = 128;

// The clear and the colours show on a terminal that takes escape sequences (standard error is a
// terminal, TERM is not "dumb", NO_COLOR is unset or empty); elsewhere the console gets the text
// alone. Between console writes the terminal is left in its own attributes.

// Clears the screen and puts the cursor in its top-left corner.
void clrscr();

// Sets the foreground colour and the blink bit of all console output that follows.
void textcolor(int attribute);

// Writes formatted text on the console at once, unbuffered. The format is the program's own text
// in code page 437, with no conversions but %s, %u, %zu and %%. The %s values are file names,
// written as they are except on a terminal, where what is not printable in them shows as "?".
[[gnu::format(printf, 1, 2)]] void cprintf(const char* format, ...);

}  // namespace platform
