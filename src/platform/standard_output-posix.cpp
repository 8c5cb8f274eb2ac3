#include <unistd.h>

#include <cstdarg>
#include <cstdio>

#include "platform/standard_output.h"

namespace platform {

void open_standard_output() {
  std::setvbuf(stdout, nullptr, isatty(STDOUT_FILENO) ? _IONBF : _IOFBF, BUFSIZ);
}

void printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
}

}  // namespace platform
