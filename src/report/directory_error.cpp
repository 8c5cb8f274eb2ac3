/*
 * Turns the error code into the system's text and ends the run with it.
 */
#include "report/directory_error.h"

#include <cstring>

#include "report/lines.h"
#include "report/stop.h"

void stop_unreadable_directory(const std::string& directory, int error, activity_log& log) {
  stop(log, lines::directory_not_read, directory.c_str(), std::strerror(error));
}
