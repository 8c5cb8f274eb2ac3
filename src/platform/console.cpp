/*
 * Gathers plain console text in one string while a hold is on, and passes it to the system's
 * write_all at the release.
 */
#include "platform/console.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace platform {

namespace {

bool holding = false;
std::string held;  // the plain text kept while holding

}  // namespace

void hold_console() { holding = true; }

void release_console() {
  holding = false;
  console_detail::write_all(held);
  // Emptied so that the next release does not write this text again.
  held.clear();
}

bool console_held() { return holding; }

namespace console_detail {

// Only the program's own pieces decide: a file name ending in '\r' makes no status line, and
// "a\nb\r" is none either.
bool is_status_line(const dos::formatted_text& text) {
  return !text.empty() && !text.back().is_value && text.back().text.ends_with('\r') &&
         std::none_of(text.begin(), text.end(), [](const dos::text_piece& piece) {
           return !piece.is_value && piece.text.find('\n') != std::string::npos;
         });
}

void write_plain(std::string_view text) {
  if (holding) {
    held += text;
  } else {
    write_all(text);
  }
}

}  // namespace console_detail

}  // namespace platform
