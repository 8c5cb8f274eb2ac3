#pragma once

#include "report/activity_log.h"
#include "run_settings.h"

// Hands each month's files in settings.indir (every plain file whose name begins with the month's
// two digits) to that month's archive, JANLOG.ZIP to DECLOG.ZIP in the same directory, January
// first, and reports each month that had files. When an archive cannot be updated, says so and
// stops the run before anything is deleted.
void update_monthly_archives(const run_settings& settings, activity_log& log);
