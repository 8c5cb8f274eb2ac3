#include "dos/console_text.h"

#include <cwchar>
#include <cwctype>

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

bool is_printable(char32_t code) {
  return code >= 0x20 && !(code >= 0x7F && code <= 0x9F) && !(code >= 0xD800 && code <= 0xDFFF);
}

// Walks a console format: `literal` gets each byte of the format's own text, `value` the text of
// each conversion, and `name` each %s value.
template <typename literal_fn, typename value_fn, typename name_fn>
void walk_format(const char* format, va_list args, literal_fn literal, value_fn value,
                 name_fn name) {
  for (const char* at = format; *at != '\0'; ++at) {
    if (*at != '%' || at[1] == '\0') {
      literal(*at);
      continue;
    }
    switch (*++at) {
      case 's':
        name(std::string_view(va_arg(args, const char*)));
        break;
      case 'u':
        value(std::to_string(va_arg(args, unsigned)));
        break;
      case 'z':
        value(std::to_string(va_arg(args, std::size_t)));
        if (at[1] == 'u') ++at;
        break;
      default:
        literal(*at);  // the second % of %%
    }
  }
}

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
    name.remove_prefix(length != 0 ? length : 1);
  }
  return shown;
}

std::string vformat_console(const char* format, va_list args, bool printable_names) {
  return vformat_console(
      format, args,
      printable_names ? printable_name : [](std::string_view name) { return std::string(name); });
}

std::string vformat_console(const char* format, va_list args,
                            std::string (*shown)(std::string_view name)) {
  std::string text;
  walk_format(
      format, args, [&text](char c) { text += c; }, [&text](std::string_view v) { text += v; },
      [&text, shown](std::string_view v) { text += shown(v); });
  return text;
}

std::string vformat_plain(screen_line& line, const char* format, va_list args,
                          std::string_view error_prefix) {
  std::string ended;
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
      case '\r':
        line.cursor = 0;
        break;
      case '\b':
        if (line.cursor > 0) --line.cursor;
        break;
      case '\a':
        line.error = true;
        break;
      case '\n':
        if (line.error) ended += error_prefix;
        ended += line.cells;
        ended += '\n';
        // Its cells' room kept for the next line.
        line.cells.clear();
        line.cursor = 0;
        line.error = false;
        break;
      default:
        put_cell(line, c);
    }
  };
  walk_format(format, args, control, put_text, put_text);
  return ended;
}

std::string without_bells(std::string_view format, std::string_view error_prefix) {
  std::string plain;
  while (!format.empty()) {
    const std::size_t end = format.find('\n');
    const std::string_view line = format.substr(0, end == std::string_view::npos ? end : end + 1);
    format.remove_prefix(line.size());
    if (line.find('\a') == std::string_view::npos) {
      plain += line;
      continue;
    }
    plain += error_prefix;
    for (const char c : line) {
      if (c != '\a') plain += c;
    }
  }
  return plain;
}

}  // namespace dos
