#include "report/directory_error.h"

#include <cstring>

#include "dos/text_attribute.h"
#include "report/line.h"
#include "report/stop.h"

void report_unusable_directory(const std::string& directory, int error) {
  output_line("Error opening log directory %s: %s\a\a\n", directory.c_str(), std::strerror(error));
}

void stop_unreadable_directory(const std::string& directory, int error, activity_log& log) {
  report_line(log, dos::white, "Error reading log directory %s: %s\a\a\r\n", directory.c_str(),
              std::strerror(error));
  close_activity_log(log);
  stop();
}
