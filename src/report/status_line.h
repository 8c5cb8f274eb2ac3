#pragma once

// The status line: the console's line of what the run is doing, each one written over the last.

#include <cstddef>
#include <string_view>

#include "dos/line_format.h"

// Status lines are padded to status_width characters and a "\r", written on the console alone;
// the next one writes over the last, and the eraser, as wide as all of them, leaves nothing
// behind.
inline constexpr std::size_t status_width = 20;

namespace status_check {

// Called only when a status text is wider than the status line, so that it does not compile.
void status_text_is_wider_than_the_status_line();

}  // namespace status_check

// A status line, an entry of the table of report/lines.h: its text, checked when the program is
// compiled to fit the status line, its text attribute and its severity.
struct status_line {
  consteval status_line(const char* status, int attribute, dos::severity severity)
      : text(status), attribute(attribute), severity(severity) {
    if (std::string_view(status).size() > status_width) {
      status_check::status_text_is_wider_than_the_status_line();
    }
  }
  const char* text;
  int attribute;
  dos::severity severity;
};

// Shows `status` as the status line, over the last one.
void show_status(const status_line& status);

// Writes blanks over the status line, so that the line that follows begins on a clear one.
void erase_status();
