#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dos {

// A file name as it may be shown on a terminal: each character that is not printable in the
// current locale, and each byte that is not part of a valid character, becomes "?".
std::string printable_name(std::string_view name);

// A file name in UTF-8 as it may be shown on a console, whatever the locale: each control
// character (C0, DEL and C1), each surrogate and each byte that is not part of a valid UTF-8
// character becomes "?".
std::string printable_utf8_name(std::string_view name);

// A file name as every line holds it, on a terminal or off one: each control character (C0 and
// DEL, and C1 in a name that is UTF-8) becomes "?", as a terminal shows it, so that no name ends a
// line or begins one of its own; every other byte stays as it is, a code page's bytes too.
std::string name_without_controls(std::string_view name);

// A line of console text as its format made it: the format's own text (the program's words in
// code page 437, its bells, carriage returns, backspaces and line ends) and the values put into it
// (file names, reasons, numbers), each in a piece of its own and in order, so that each channel
// writes the one as its own text and the other as the value it is.
struct text_piece {
  std::string text;
  bool is_value = false;
};
using formatted_text = std::vector<text_piece>;

// The pieces one after the other, as they are.
std::string joined(const formatted_text& text);

// The text as a terminal or console shows it: the own text in UTF-8 when `utf8` is set, each value
// written as `shown` has it.
std::string console_form(const formatted_text& text, bool utf8,
                         std::string (*shown)(std::string_view name));

// The line that plain console text is being written on, as a screen would show it.
struct screen_line {
  std::string cells;       // one byte a cell
  std::size_t cursor = 0;  // where the next byte goes
  std::string priority;    // what the line begins with when it ends: its first text's priority
};

// Writes the text, its own text in UTF-8 and its values as they are, on `line`, carrying out what
// the own text's carriage returns and backspaces do on a screen: a carriage return goes back to
// the start of the line, a backspace one cell back; a bell shows nothing. `priority` (a line
// priority of the system's journal, or empty) goes in front of the line that the text begins on,
// unless it has one already, and of no other. Returns the lines that the text ends, each as the
// screen shows it and ended by "\n"; what is left stays in `line`.
std::string plain_form(screen_line& line, const formatted_text& text, std::string_view priority);

// Standard output's text as it is written off a terminal: the own text's bells left out, and
// `priority` (a line priority of the system's journal, or empty) in front of its first line.
std::string without_bells(const formatted_text& text, std::string_view priority);

}  // namespace dos
