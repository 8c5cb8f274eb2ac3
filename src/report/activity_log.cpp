#include "report/activity_log.h"

#include <cstdarg>
#include <cstring>

#include "dos/text_attribute.h"
#include "platform/console.h"
#include "platform/file_output.h"
#include "platform/standard_output.h"
#include "report/banner.h"
#include "report/format.h"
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
  if (log.out < 0 || log.failed) return;
  va_list args;
  va_start(args, format);
  const int error = platform::write(log.out, vformat(format, args));
  va_end(args);
  if (error == 0) return;
  log.failed = true;
  // Each group of console output sets its own colour first, so this one need not restore it.
  platform::textcolor(dos::white);
  platform::cprintf("Error writing %s: %s\a\a\r\n", outfile, std::strerror(error));
}

void close_activity_log(activity_log& log) {
  if (log.out < 0) return;
  platform::close(log.out);
  log.out = -1;
}
