#pragma once

// Every line that the night says, in one place: the monthly archiving's, each due day's and the
// summary, as a run says what it did and a dry run what it would do.

#include <cstddef>

#include "archive/months.h"
#include "platform/command.h"
#include "report/activity_log.h"
#include "retention/plan.h"
#include "run_settings.h"

// Where the night's lines go: on the console and in the activity log while it is open, which it
// never is in a dry run (option N).
struct night_lines {
  const run_settings& settings;
  activity_log& log;
};

// Says that the month's files went to its archive, or in a dry run would.
void say_archived(const night_lines& lines, const month& month);

// Says that there is no archiver to run.
void say_archiver_missing(const night_lines& lines);

// Says that the month's archive could not be updated.
void say_not_updated(const night_lines& lines, const month& month);

// Says why the archiver's run `archived`, which did not succeed, could not update the month's
// archive: for an archiver that could not be found or started, why, then say_not_updated.
void say_archiver_failed(const night_lines& lines, const month& month,
                         const platform::command_result& archived);

// Says what became of the due day log `name` and its logon list file, as `outcome` tells, the day
// log's line first, a logon list file by the day log's name with its own extension put over it.
void say_day(const night_lines& lines, const char* name, const day_outcome& outcome);

// Says the summary of a night that found `found` day logs and deleted `removed` of them, with the
// blank line that ends the run's block in the activity log; a dry run's, of what it would delete.
void say_summary(const night_lines& lines, std::size_t found, std::size_t removed);
