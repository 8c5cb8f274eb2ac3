#include "report/stop.h"

#include <cstdarg>
#include <cstdlib>

#include "dos/text_attribute.h"
#include "report/line.h"

void stop(activity_log& log, stop_channel channel, const char* format, ...) {
  va_list args;
  va_start(args, format);
  switch (channel) {
    case stop_channel::report:
      vreport_line(log, dos::white, format, args);
      break;
    case stop_channel::output:
      voutput_line(format, args);
      break;
    case stop_channel::usage:
      vconsole_line(dos::blink + dos::light_red, format, args);
      break;
  }
  va_end(args);
  close_activity_log(log);
  std::exit(1);
}
