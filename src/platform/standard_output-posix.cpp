#include <cstdio>
#include <string>

#include "dos/console_text.h"
#include "platform/standard_output.h"
#include "platform/standard_streams.h"

namespace platform {

void set_up_standard_output() {
  std::setvbuf(stdout, nullptr, kind_of(stream::standard_output).terminal ? _IONBF : _IOFBF,
               BUFSIZ);
}

void write_output(const dos::formatted_text& text, dos::severity severity) {
  const std::string bytes =
      kind_of(stream::standard_output).terminal
          ? dos::joined(text)
          : dos::without_bells(text, priority_on(stream::standard_output, severity));
  // A line of standard output that is lost is not acted on: a run whose output nobody reads any
  // more goes on to the end all the same, and its exit status says what it did.
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

}  // namespace platform
