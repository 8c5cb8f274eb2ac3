#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/directory-posix.h"
#include "platform/journal.h"

namespace platform {

bool is_journal(stream which) {
  // systemd names the streams it connects to the journal by their identity_text.
  const char* journal_stream = std::getenv("JOURNAL_STREAM");
  struct stat st {};
  const int fd = which == stream::standard_output ? STDOUT_FILENO : STDERR_FILENO;
  if (journal_stream == nullptr || fstat(fd, &st) != 0) return false;
  return journal_stream == identity_text(identity_of(st));
}

}  // namespace platform
