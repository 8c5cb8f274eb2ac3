#pragma once

// The monthly archiving: each month's files handed to the archiver before anything is deleted.

#include "platform/directory.h"
#include "report/activity_log.h"
#include "run_settings.h"

// Hands each month's files in the log directory (every plain file whose name begins with the
// month's two digits) to that month's archive, JANLOG.ZIP to DECLOG.ZIP in the same directory,
// January first, and reports each month that had files. `logdir` is settings.indir opened. When an
// archive cannot be updated, or the directory cannot be read, says so and stops the run before
// anything is deleted.
void update_monthly_archives(const run_settings& settings, const platform::directory& logdir,
                             activity_log& log);
