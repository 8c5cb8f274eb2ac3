/*
 * Makes text fit for the channel it is written to. One group of functions replaces what a file
 * name must not send to a terminal with "?"; the other walks the pieces of a line, treating the
 * program's own text as code page 437 with live control characters and values as plain bytes. Most
 * of it keeps nothing between calls, but plain_form carries an unfinished line in the caller's
 * screen_line, so successive writes to one line must pass the same object.
 */
#include "dos/console_text.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <iterator>

#include "dos/cp437.h"
#include "dos/utf8.h"

namespace dos {

std::string printable_name(std::string_view name) {
  std::string shown;
  std::mbstate_t state{};
  while (!name.empty()) {
    wchar_t c;
    const std::size_t length = std::mbrtowc(&c, name.data(), name.size(), &state);
    // An invalid or unfinished sequence ((size_t)-1 or -2) is longer than any name, and 0 is a NUL:
    // each shows its first byte as one "?".
    if (length == 0 || length > name.size()) {
      shown += '?';
      name.remove_prefix(1);
      // After an error or a partial character the conversion state can't be used again, so it
      // starts afresh at the next byte.
      state = {};
      continue;
    }
    if (std::iswprint(static_cast<std::wint_t>(c))) {
      shown += name.substr(0, length);
    } else {
      shown += '?';
    }
    name.remove_prefix(length);
  }
  return shown;
}

namespace {

// Surrogates are tested here as well, so that one encoded in three bytes shows as a single "?".
bool is_printable(char32_t code) {
  return code >= 0x20 && !(code >= 0x7F && code <= 0x9F) && !(code >= 0xD800 && code <= 0xDFFF);
}

// The cursor never passes the end of the cells: it moves forward one written cell at a time and
// otherwise only back. A byte therefore either replaces a cell or extends the line by one.
void put_cell(screen_line& line, char c) {
  if (line.cursor < line.cells.size()) {
    line.cells[line.cursor] = c;
  } else {
    line.cells += c;
  }
  ++line.cursor;
}

}  // namespace

std::string printable_utf8_name(std::string_view name) {
  std::string shown;
  while (!name.empty()) {
    char32_t code = 0;
    const std::size_t length = dos::utf8_character(name, code);
    if (length != 0 && is_printable(code)) {
      shown += name.substr(0, length);
    } else {
      shown += '?';
    }
    // A length of 0 means no valid character, and dropping one byte then keeps the loop moving.
    name.remove_prefix(length != 0 ? length : 1);
  }
  return shown;
}

namespace {

bool is_utf8(std::string_view text) {
  while (!text.empty()) {
    char32_t code = 0;
    const std::size_t length = dos::utf8_character(text, code);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

// A quick test that may say yes too often but misses no control: 0xC2 also begins U+00A0, which
// the full pass then keeps.
bool may_hold_control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // 0xC2 begins the UTF-8 encodings of C1.
  return byte < 0x20 || byte == 0x7F || byte == 0xC2;
}

}  // namespace

std::string name_without_controls(std::string_view name) {
  if (std::none_of(name.begin(), name.end(), may_hold_control)) return std::string(name);
  // Decided for the name as a whole: a single invalid byte makes it a code page name, in which
  // 0xC2 0x85 is two ordinary bytes.
  const bool utf8 = is_utf8(name);
  std::string shown;
  while (!name.empty()) {
    // The byte's own value serves for a code page name; for UTF-8 the decoder replaces it, and its
    // length can't be 0 because is_utf8 has accepted the name.
    char32_t code = static_cast<unsigned char>(name.front());
    const std::size_t length = utf8 ? dos::utf8_character(name, code) : 1;
    const bool control = code < 0x20 || code == 0x7F || (utf8 && code >= 0x80 && code <= 0x9F);
    if (control) {
      shown += '?';
    } else {
      shown += name.substr(0, length);
    }
    name.remove_prefix(length);
  }
  return shown;
}

std::string joined(const formatted_text& text) {
  std::string all;
  for (const text_piece& piece : text) all += piece.text;
  return all;
}

std::string console_form(const formatted_text& text, bool utf8,
                         std::string (*shown)(std::string_view name)) {
  std::string form;
  for (const text_piece& piece : text) {
    if (piece.is_value) {
      form += shown(piece.text);
    } else {
      form += utf8 ? cp437_to_utf8(piece.text) : piece.text;
    }
  }
  return form;
}

std::string plain_form(screen_line& line, const formatted_text& text, std::string_view priority) {
  std::string ended;
  // The first priority that isn't empty wins until the line ends.
  if (line.priority.empty()) line.priority = priority;
  const auto put_text = [&line](std::string_view text) {
    // At the end of the line, as a value mostly is, the cells are the text itself.
    if (line.cursor == line.cells.size()) {
      line.cells += text;
      line.cursor += text.size();
      return;
    }
    for (const char c : text) put_cell(line, c);
  };
  const auto control = [&](char c) {
    switch (c) {
      // The cells stay, so a shorter text written next leaves the old tail showing.
      case '\r':
        line.cursor = 0;
        break;
      case '\b':
        if (line.cursor > 0) --line.cursor;
        break;
      case '\a':
        break;
      // The line is ended whole, wherever the cursor stands in it.
      case '\n':
        ended += line.priority;
        ended += line.cells;
        ended += '\n';
        // Its cells' room kept for the next line.
        line.cells.clear();
        line.cursor = 0;
        line.priority.clear();
        break;
      default:
        put_cell(line, c);
    }
  };
  for (const text_piece& piece : text) {
    if (piece.is_value) {
      put_text(piece.text);
    } else {
      for (const char c : cp437_to_utf8(piece.text)) control(c);
    }
  }
  return ended;
}

// Unlike plain_form, this plays no screen: carriage returns and backspaces pass through, and the
// own text stays in its code page.
std::string without_bells(const formatted_text& text, std::string_view priority) {
  std::string plain(priority);
  for (const text_piece& piece : text) {
    if (piece.is_value) {
      plain += piece.text;
    } else {
      std::remove_copy(piece.text.begin(), piece.text.end(), std::back_inserter(plain), '\a');
    }
  }
  return plain;
}

}  // namespace dos
