#pragma once

// What both programs' lines are made of: their formats, checked when the program is compiled,
// the values put into them, and their severity.

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "dos/console_text.h"

namespace dos {

// What a line is to whoever reads it, whatever its bytes hold: the quiet console shows only the
// errors, and the system's journal files each line under its severity's priority.
enum class severity { info, warning, error };

// The formats of the programs' lines take no conversions but %s (a const char*: a file name, a
// reason; or the program's own words, own_words), %u (an unsigned), %zu (a std::size_t) and %% (a
// percent sign). A format is checked against the types of its values when the program is
// compiled: one that holds another conversion, or values of other types or number, does not
// compile.

// A %s value that is the program's own words, not a name: the usage text or a hint, whose line
// ends are the program's.
struct own_words {
  const char* text;
};

namespace format_check {

template <typename value>
consteval bool takes(char conversion) {
  return (conversion == 's' &&
          (std::is_same_v<value, const char*> || std::is_same_v<value, char*> ||
           std::is_same_v<value, own_words>)) ||
         (conversion == 'u' && std::is_same_v<value, unsigned>) ||
         (conversion == 'z' && std::is_same_v<value, std::size_t>);
}

// True when the value of index `n` among `values` is of the type that `conversion` takes.
template <typename... values>
consteval bool value_takes([[maybe_unused]] std::size_t n, [[maybe_unused]] char conversion) {
  std::size_t index = 0;
  return ((index++ == n && takes<values>(conversion)) || ...);
}

// True when `format` holds no conversions but those the program takes, one for each of `values`,
// in order, each taking its value's type.
template <typename... values>
consteval bool format_takes(std::string_view format) {
  std::size_t taken = 0;
  for (std::size_t at = 0; at < format.size(); ++at) {
    if (format[at] != '%') continue;
    if (++at == format.size()) return false;
    if (format[at] == '%') continue;
    // 'z' stands for %zu.
    const char conversion = format[at];
    if (conversion == 'z' && format.substr(at++, 2) != "zu") return false;
    if (taken == sizeof...(values) || !value_takes<values...>(taken, conversion)) return false;
    ++taken;
  }
  return taken == sizeof...(values);
}

// Called only when a format fails its check, so that the check is no constant expression and the
// program does not compile.
void format_is_refused();

template <typename... types>
struct type_list {};

// True when the values given, of the types `given`, are one for each of the types `taken` that a
// format takes, in order, each of its type (a char* passes for a const char*).
template <typename taken, typename given>
inline constexpr bool values_fit = false;
template <typename... taken, typename... given>
requires(
    sizeof...(taken) ==
    sizeof...(given)) inline constexpr bool values_fit<type_list<taken...>, type_list<given...>> =
    ((std::is_same_v<std::decay_t<given>, taken> ||
      (std::is_same_v<taken, const char*> && std::is_same_v<std::decay_t<given>, char*>)) &&
     ...);

}  // namespace format_check

// A line's format, checked when the program is compiled to take exactly `values`, in order.
template <typename... values>
struct line_format {
  consteval line_format(const char* format) : text(format) {
    if (!format_check::format_takes<values...>(format)) format_check::format_is_refused();
  }
  const char* text;
};

// A value as it is put into a line. A name, or the system's reason, loses its control characters,
// so that it can make no line, and no journal priority, that the program did not write; the
// program's own words go in as they are. An unsigned goes in as the std::size_t that holds it (on
// 32-bit systems the two are one type).
inline std::string value_text(const char* name) { return name_without_controls(name); }
inline std::string value_text(own_words words) { return words.text; }
inline std::string value_text(std::size_t number) { return std::to_string(number); }

// The line that `format`, a checked format, makes of the values' texts, in order: its own text
// and the values, each a piece. The texts are moved into their pieces.
formatted_text format_pieces(const char* format, std::vector<std::string> values);

// The line that `format` makes of `value`, which must be of the types the format takes.
template <typename... taken, typename... given>
formatted_text format_line(const line_format<taken...>& format, const given&... value) {
  static_assert(format_check::values_fit<format_check::type_list<taken...>,
                                         format_check::type_list<given...>>,
                "the values are not those that the line takes");
  return format_pieces(format.text, {value_text(value)...});
}

}  // namespace dos
