#pragma once

// The stop: how a run that cannot go on ends, wherever it is found that it cannot.

#include "report/activity_log.h"
#include "report/line.h"

// Closes the activity log `log`, which keeps the lines written so far, and ends the run at once
// with exit status 1, standard output flushed.
[[noreturn]] void end_stopped_run(activity_log& log);

// Says the line that `line` makes of the values, as report_line does, and ends the run as
// end_stopped_run does. Every stop of tevrask ends here.
template <typename... taken, typename... given>
[[noreturn]] void stop(activity_log& log, const line_entry<taken...>& line, const given&... value) {
  report_line(log, line, value...);
  end_stopped_run(log);
}
