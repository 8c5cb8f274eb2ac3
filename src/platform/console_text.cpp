#include "platform/console_text.h"

#include <cwchar>
#include <cwctype>

namespace platform {

namespace {

// Indexed by the DOS colour, which numbers blue 1, green 2 and red 4; ANSI numbers red 1, green
// 2 and blue 4, so the colours are matched by name. The bright half is SGR 90 to 97.
constexpr int ansi_foreground[16] = {
    30,  // black
    34,  // blue
    32,  // green
    36,  // cyan
    31,  // red
    35,  // magenta
    33,  // brown, which ANSI calls yellow
    37,  // light grey
    90,  // dark grey
    94,  // light blue
    92,  // light green
    96,  // light cyan
    91,  // light red
    95,  // light magenta
    93,  // yellow
    97,  // white
};

constexpr int blink_bit = 128;

}  // namespace

std::string sgr_sequence(int attribute) {
  const std::string blink = attribute & blink_bit ? "5;" : "";
  return "\x1b[" + blink + std::to_string(ansi_foreground[attribute & 15]) + "m";
}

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

std::string vformat_console(const char* format, va_list args, bool printable_names) {
  std::string text;
  walk_format(
      format, args, [&text](char c) { text += c; }, [&text](std::string_view v) { text += v; },
      [&text, printable_names](std::string_view v) {
        text += printable_names ? printable_name(v) : std::string(v);
      });
  return text;
}

std::string vformat_plain(screen_line& line, const char* format, va_list args,
                          std::string_view error_prefix) {
  std::string ended;
  const auto put_text = [&line](std::string_view text) {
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
        line = {};
        break;
      default:
        put_cell(line, c);
    }
  };
  walk_format(format, args, control, put_text, put_text);
  return ended;
}

}  // namespace platform
