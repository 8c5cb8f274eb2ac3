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

std::string vformat_console(const char* format, va_list args, bool printable_names) {
  std::string text;
  for (const char* at = format; *at != '\0'; ++at) {
    if (*at != '%' || at[1] == '\0') {
      text += *at;
      continue;
    }
    switch (*++at) {
      case 's': {
        const char* value = va_arg(args, const char*);
        text += printable_names ? printable_name(value) : value;
        break;
      }
      case 'u':
        text += std::to_string(va_arg(args, unsigned));
        break;
      case 'z':
        text += std::to_string(va_arg(args, std::size_t));
        if (at[1] == 'u') ++at;
        break;
      default:
        text += *at;  // the second % of %%
    }
  }
  return text;
}

}  // namespace platform
