#include <windows.h>

#include <cstdlib>

#include "platform/standard_streams.h"

namespace platform {

namespace {

bool is_console(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

namespace standard_streams_detail {

// The standard streams of a Windows process are the handles of its start-up information, which
// only SetStdHandle changes; the files and directories that the program opens get handles of
// their own and never take their place, and the writes to a missing stream fail and go nowhere.
bool open_closed_streams() { return true; }

// Windows keeps its event log apart from the standard streams: no stream is a journal.
streams_found find_streams() {
  streams_found found;
  found.output.terminal = is_console(STD_OUTPUT_HANDLE);
  found.error.terminal = is_console(STD_ERROR_HANDLE);
  const char* no_color = std::getenv("NO_COLOR");
  found.colours = found.error.terminal && (no_color == nullptr || *no_color == '\0');
  return found;
}

}  // namespace standard_streams_detail

}  // namespace platform
