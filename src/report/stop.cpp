#include "report/stop.h"

#include <cstdlib>

#include "dos/text_attribute.h"
#include "report/line.h"

void stop_with(activity_log& log, stop_channel channel, const dos::formatted_text& text) {
  switch (channel) {
    case stop_channel::report:
      line_channel::write_line(line_channel::console | line_channel::activity, &log, dos::white,
                               text);
      break;
    case stop_channel::output:
      line_channel::write_line(line_channel::output, nullptr, 0, text);
      break;
    case stop_channel::usage:
      line_channel::write_line(line_channel::console, nullptr, dos::blink + dos::light_red, text);
      break;
  }
  close_log(log);
  std::exit(1);
}
