#pragma once

// The stop: how a run that cannot go on ends, wherever it is found that it cannot.

#include "report/activity_log.h"

// Where the line of a stop is said (report/line.h).
enum class stop_channel {
  report,  // the console, in white, and the activity log: a stop in the course of the run
  output,  // standard output: a stop before the run has touched anything
  usage,   // the console alone, in blinking light red: what a command line lacks, after the usage
};

// Says the line on `channel`, closes the activity log `log` (which keeps the lines written so far)
// and ends the run at once with exit status 1, standard output flushed. Every stop of tevrask ends
// here.
[[noreturn, gnu::format(printf, 3, 4)]] void stop(activity_log& log, stop_channel channel,
                                                  const char* format, ...);
