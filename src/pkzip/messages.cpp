/*
 * Words pkzip's messages and writes them to standard error; errors and warnings differ only in the
 * priority they pass to one shared function.
 */
#include "pkzip/messages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/journal.h"
#include "platform/terminal.h"

namespace {

void say(const char* priority, const std::string& text) {
  // Asked once, at the first message, and kept for the rest of the run.
  static const bool journal = platform::is_journal(platform::stream::standard_error);
  // pkzip's own words and the system's reasons are printable: what this changes is the names.
  const std::string shown = platform::shown_on(platform::stream::standard_error, text);
  std::fprintf(stderr, "%spkzip: %s\n", journal ? priority : "", shown.c_str());
}

}  // namespace

void say_error(const std::string& text) { say("<3>", text); }

void say_warning(const std::string& text) { say("<4>", text); }

void stop(const std::string& text, const char* after) {
  say_error(text);
  // Written past say, so it gets no prefix and must bring its own line end.
  std::fputs(after, stderr);
  // Static objects are destroyed, but the callers' local objects are not: no destructor up the
  // stack runs.
  std::exit(1);
}

std::string unreadable_directory(const std::string& archive, const std::string& directory,
                                 int error) {
  return archive + ": cannot read " + shown_directory(directory) + ": " + std::strerror(error);
}

std::string shown_directory(const std::string& directory) {
  return directory.empty() ? "." : directory;
}
