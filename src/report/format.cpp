#include "report/format.h"

#include <utility>

namespace {

void add_own_text(dos::formatted_text& text, char c) {
  if (text.empty() || text.back().is_value) text.push_back({});
  text.back().text += c;
}

}  // namespace

dos::formatted_text format_pieces(const char* format, std::vector<std::string> values) {
  dos::formatted_text text;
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

std::string log_form(const dos::formatted_text& text) {
  std::string form;
  for (const dos::text_piece& piece : text) {
    if (piece.is_value) {
      form += piece.text;
      continue;
    }
    const std::string_view own = piece.text;
    for (std::size_t i = 0; i < own.size(); ++i) {
      if (own[i] == '\a' || (own[i] == '\r' && i + 1 < own.size() && own[i + 1] == '\n')) continue;
      form += own[i];
    }
  }
  return form;
}
