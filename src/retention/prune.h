#pragma once

// The pruning: the due day logs deleted, with their logon list files, each said as it goes, and
// the summary of the run.

#include <cstddef>

#include "platform/directory.h"
#include "report/activity_log.h"
#include "retention/name_table.h"
#include "run_settings.h"

// What a run's pruning did.
struct pruning {
  std::size_t removed = 0;     // day logs deleted
  std::size_t incomplete = 0;  // due days of which a file to be deleted is still there
};

// Deletes the day logs of `table` (in pruning order) from the log directory `logdir` that come
// before the last settings.no_days_logs, under option D each with its logon list file when it has
// one, whether or not the day log itself could be deleted. Reports every deletion and every failed
// one on the console and in the activity log, a logon list file by its extension as it is on the
// disk, and goes on after a failure.
pruning prune(const name_table& table, const run_settings& settings,
              const platform::directory& logdir, activity_log& log);

// Writes the summary of a run that found `found` day logs and deleted `removed` of them, on the
// console and in the activity log, with the blank line that ends the run's block there.
void write_summary(std::size_t found, std::size_t removed, activity_log& log);
