#include "platform/console.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/standard_streams.h"

namespace platform {

namespace {

bool holding = false;
std::string held;             // the plain text kept while holding
dos::screen_line plain_line;  // the line that plain text is being written on

// True when `text` is a status line: text that ends in a carriage return, to be written over by
// the next.
bool is_status_line(const dos::formatted_text& text) {
  return !text.empty() && !text.back().is_value && text.back().text.ends_with('\r') &&
         std::none_of(text.begin(), text.end(), [](const dos::text_piece& piece) {
           return !piece.is_value && piece.text.find('\n') != std::string::npos;
         });
}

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

void write_plain(const dos::formatted_text& text, dos::severity severity) {
  if (is_status_line(text)) return;
  const std::string plain =
      dos::plain_form(plain_line, text, priority_on(stream::standard_error, severity));
  if (holding) {
    held += plain;
  } else {
    write_all(plain);
  }
}

}  // namespace console_detail

}  // namespace platform
