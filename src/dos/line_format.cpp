#include "dos/line_format.h"

#include <utility>

namespace dos {

namespace {

void add_own_text(formatted_text& text, char c) {
  if (text.empty() || text.back().is_value) text.push_back({});
  text.back().text += c;
}

}  // namespace

formatted_text format_pieces(const char* format, std::vector<std::string> values) {
  formatted_text text;
  // Each value with at most one own text before it, and one after the last.
  text.reserve(2 * values.size() + 1);
  auto value = values.begin();
  for (const char* at = format; *at != '\0'; ++at) {
    if (*at != '%') {
      add_own_text(text, *at);
    } else if (*++at == '%') {
      add_own_text(text, '%');
    } else {
      // The check at compile time has matched each conversion to a value of its type.
      if (*at == 'z') ++at;
      text.push_back({std::move(*value++), true});
    }
  }
  return text;
}

}  // namespace dos
