#include <unistd.h>

#include <cstdio>
#include <string>

#include "dos/console_text.h"
#include "platform/journal.h"
#include "platform/standard_output.h"

namespace platform {

namespace {

bool to_terminal = false;
bool to_journal = false;

}  // namespace

void set_up_standard_output() {
  to_terminal = isatty(STDOUT_FILENO) == 1;
  to_journal = !to_terminal && is_journal(stream::standard_output);
  std::setvbuf(stdout, nullptr, to_terminal ? _IONBF : _IOFBF, BUFSIZ);
}

void write_output(const dos::formatted_text& text) {
  const std::string bytes =
      to_terminal ? dos::joined(text) : dos::without_bells(text, to_journal ? "<3>" : "");
  // A line of standard output that is lost is not acted on: a run whose output nobody reads any
  // more goes on to the end all the same, and its exit status says what it did.
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

}  // namespace platform
