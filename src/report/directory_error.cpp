/*
 * Puts strerror's text for the errno value into the message and leaves ending the run to stop.
 */
#include "report/directory_error.h"

#include <cstring>

#include "report/stop.h"

void stop_unreadable_directory(const std::string& directory, int error, activity_log& log) {
  stop(log, stop_channel::report, "Error reading log directory %s: %s\a\a\r\n", directory.c_str(),
       std::strerror(error));
}
