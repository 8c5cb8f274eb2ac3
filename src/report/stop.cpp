/*
 * Closes the log by hand before std::exit, which unwinds no locals.
 */
#include "report/stop.h"

#include <cstdlib>

void end_stopped_run(activity_log& log) {
  close_log(log);
  std::exit(1);
}
