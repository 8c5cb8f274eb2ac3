#include "report/activity_log.h"

#include <cstdarg>

#include "platform/file_output.h"
#include "platform/format.h"
#include "platform/standard_output.h"
#include "report/banner.h"
#include "report/stop.h"

void open_activity_log(activity_log& log) {
  log.out = platform::open(outfile);
  if (log.out < 0) {
    platform::printf("Error opening/creating %s\a\a\n", outfile);
    stop();
  }
  log_banner(log);
}

void log_line(activity_log& log, const char* format, ...) {
  if (log.out < 0) return;
  va_list args;
  va_start(args, format);
  platform::write(log.out, platform::vformat(format, args));
  va_end(args);
}

void close_activity_log(activity_log& log) {
  if (log.out < 0) return;
  platform::close(log.out);
  log.out = -1;
}
