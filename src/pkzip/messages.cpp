#include "pkzip/messages.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/terminal.h"

void say_text(platform::stream stream, dos::severity severity, const dos::formatted_text& text) {
  std::string shown(platform::priority_on(stream, severity));
  for (const dos::text_piece& piece : text) {
    shown += piece.is_value ? platform::shown_on(stream, piece.text) : piece.text;
  }
  std::FILE* const file = stream == platform::stream::standard_output ? stdout : stderr;
  // A line that cannot be written is not acted on: pkzip's exit status says what it did.
  std::fwrite(shown.data(), 1, shown.size(), file);
}

void end_pkzip() { std::exit(1); }

void stop_unreadable_directory(const std::string& archive, const std::string& directory,
                               int error) {
  // The C library's own memory for the listing, which ran out.
  if (error == ENOMEM) stop(messages::out_of_memory, archive.c_str());
  stop(messages::cannot_read, archive.c_str(), shown_directory(directory).c_str(),
       std::strerror(error));
}

std::string shown_directory(const std::string& directory) {
  return directory.empty() ? "." : directory;
}
