#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/format.h"

// The console is the standard error stream.

namespace platform {

namespace {

bool locale_is_utf8() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // Console output has no failure the run could act on.
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

void clrscr() {}

void textcolor(int /*attribute*/) {}

void cprintf(const char* format, ...) {
  // Read once, after main has taken the character set from the environment.
  static const bool utf8 = locale_is_utf8();
  va_list args;
  va_start(args, format);
  if (utf8 && !is_ascii(format)) {
    write_all(vformat(cp437_to_utf8(format).c_str(), args));
  } else {
    write_all(vformat(format, args));
  }
  va_end(args);
}

}  // namespace platform
