#include <unistd.h>

#include <clocale>

#include "dos/console_text.h"
#include "platform/terminal.h"

namespace platform {

namespace {

struct terminals {
  bool output;
  bool error;
};

terminals find_terminals() {
  // What a terminal can show is the locale's word, as on tevrask's console.
  std::setlocale(LC_CTYPE, "");
  return {isatty(STDOUT_FILENO) == 1, isatty(STDERR_FILENO) == 1};
}

}  // namespace

std::string shown_on(stream which, std::string_view text) {
  static const terminals found = find_terminals();
  const bool terminal = which == stream::standard_output ? found.output : found.error;
  // A control character of a UTF-8 name is one "?" in any locale, as on tevrask's lines.
  std::string plain = dos::name_without_controls(text);
  return terminal ? dos::printable_name(plain) : plain;
}

}  // namespace platform
