#include "dos/console_text.h"
#include "platform/standard_streams.h"
#include "platform/terminal.h"

namespace platform {

std::string shown_on(stream which, std::string_view text) {
  // A control character of a UTF-8 name is one "?" in any locale, as on tevrask's lines; what a
  // terminal can show is the locale's word, as on tevrask's console.
  std::string plain = dos::name_without_controls(text);
  return kind_of(which).terminal ? dos::printable_name(plain) : plain;
}

}  // namespace platform
