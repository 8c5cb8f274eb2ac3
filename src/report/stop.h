#pragma once

// The stop: how a run that cannot go on ends, wherever it is found that it cannot.

#include "dos/console_text.h"
#include "report/activity_log.h"
#include "report/format.h"

// Where the line of a stop is said (report/line.h).
enum class stop_channel {
  report,  // the console, in white, and the activity log: a stop in the course of the run
  output,  // standard output: a stop before the run has touched anything
  usage,   // the console alone, in blinking light red: what a command line lacks, after the usage
};

// Says the formatted line `text` on `channel`, closes the activity log `log` (which keeps the
// lines written so far) and ends the run at once with exit status 1, standard output flushed.
[[noreturn]] void stop_with(activity_log& log, stop_channel channel,
                            const dos::formatted_text& text);

// Says the line that `format` makes of `value` on `channel` and stops as stop_with does. Every
// stop of tevrask ends here.
template <typename... values>
[[noreturn]] void stop(activity_log& log, stop_channel channel, format_for<values...> format,
                       const values&... value) {
  stop_with(log, channel, format_line<values...>(format, value...));
}
