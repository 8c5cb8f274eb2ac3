#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/directory-posix.h"
#include "platform/file_identity.h"
#include "platform/standard_streams.h"

namespace platform {

namespace {

// True when the stream `fd` is the system's journal: systemd names the streams it connects to the
// journal by their identity_text.
bool is_journal(int fd) {
  const char* journal_stream = std::getenv("JOURNAL_STREAM");
  struct stat st {};
  if (journal_stream == nullptr || fstat(fd, &st) != 0) return false;
  return journal_stream == identity_text(identity_of(st));
}

stream_kind kind_of_stream(int fd) {
  stream_kind kind;
  kind.terminal = isatty(fd) == 1;
  kind.journal = !kind.terminal && is_journal(fd);
  return kind;
}

bool colours_allowed() {
  const char* term = std::getenv("TERM");
  const char* no_color = std::getenv("NO_COLOR");
  return (term == nullptr || std::strcmp(term, "dumb") != 0) &&
         (no_color == nullptr || *no_color == '\0');
}

}  // namespace

namespace standard_streams_detail {

bool open_closed_streams() {
  for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
    if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    // An open takes the lowest free descriptor: with the ones below open, it is this one. Not
    // closed on exec, so that the programs the run starts have their standard streams too.
    if (open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY) != stream) return false;
  }
  return true;
}

streams_found find_streams() {
  // What a terminal can show is the locale's word.
  std::setlocale(LC_CTYPE, "");
  streams_found found;
  found.output = kind_of_stream(STDOUT_FILENO);
  found.error = kind_of_stream(STDERR_FILENO);
  found.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  found.colours = found.error.terminal && colours_allowed();
  return found;
}

}  // namespace standard_streams_detail

}  // namespace platform
