#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/journal.h"
#include "platform/standard_output.h"

namespace platform {

namespace {

bool to_terminal = false;
bool to_journal = false;

// The format as it is written off a terminal: its bells left out and, for the journal, each line
// that held one begun with the error priority.
std::string without_bells(std::string_view format) {
  std::string plain;
  while (!format.empty()) {
    const std::size_t end = format.find('\n');
    const std::string_view line = format.substr(0, end == std::string_view::npos ? end : end + 1);
    format.remove_prefix(line.size());
    if (line.find('\a') == std::string_view::npos) {
      plain += line;
      continue;
    }
    if (to_journal) plain += "<3>";
    for (const char c : line) {
      if (c != '\a') plain += c;
    }
  }
  return plain;
}

}  // namespace

void set_up_standard_output() {
  to_terminal = isatty(STDOUT_FILENO) == 1;
  to_journal = !to_terminal && is_journal(stream::standard_output);
  std::setvbuf(stdout, nullptr, to_terminal ? _IONBF : _IOFBF, BUFSIZ);
}

void vprintf(const char* format, va_list args) {
  const std::string plain = to_terminal ? std::string() : without_bells(format);
  std::vfprintf(stdout, to_terminal ? format : plain.c_str(), args);
}

}  // namespace platform
