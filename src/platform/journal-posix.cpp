#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/journal.h"

namespace platform {

bool is_journal(stream which) {
  // systemd names the streams it connects to the journal as "DEVICE:INODE".
  const char* journal_stream = std::getenv("JOURNAL_STREAM");
  struct stat st {};
  const int fd = which == stream::standard_output ? STDOUT_FILENO : STDERR_FILENO;
  if (journal_stream == nullptr || fstat(fd, &st) != 0) return false;
  return journal_stream == std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

}  // namespace platform
