#include "dos/console_text.h"
#include "platform/standard_streams.h"
#include "platform/terminal.h"

namespace platform {

std::string shown_on(stream which, std::string_view text) {
  // The names inside the program are UTF-8, whatever the console's code page.
  return kind_of(which).terminal ? dos::printable_utf8_name(text)
                                 : dos::name_without_controls(text);
}

}  // namespace platform
