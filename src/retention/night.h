#pragma once

// The night: under option Z each month's files handed to its archive, then the due days pruned;
// each step decided, then carried out, and said (retention/night_lines.h). A dry run (option N)
// decides the same and only says what it would do: it starts no archiver and deletes nothing.

#include <cstddef>

#include "archive/months.h"
#include "platform/directory.h"
#include "retention/name_table.h"
#include "retention/night_lines.h"

// Hands each month's files in the log directory `logdir` (every plain file whose name begins with
// the month's two digits) to that month's archive, JANLOG.ZIP to DECLOG.ZIP in the same directory,
// January first, and says each month that had files. When an archive cannot be updated, says so
// and goes on with the next month; once the archiver cannot be found or started, that is said once
// and no later month is handed to it. When the directory cannot be read, or is replaced, says so
// and stops the run before anything is deleted. Returns the months that had files and were not
// updated. A dry run looks for the archiver as a run would and says once, at the first month
// with files, when there is none, and goes on; it updates nothing and fails no month.
month_set update_monthly_archives(const platform::directory& logdir, const night_lines& lines);

// What a night's pruning did.
struct pruning {
  std::size_t removed = 0;     // day logs deleted (in a dry run: that would be)
  std::size_t incomplete = 0;  // due days of which a file to be deleted is still there
};

// Deletes the day logs of `table` (in pruning order) from the log directory `logdir` that come
// before the last settings.no_days_logs, under option D each with its logon list file when it has
// one, whether or not the day log itself could be deleted; under option Z only what its archive
// gives back (retention/plan.h), said as not updated where its month is one of `not_updated`.
// Says what became of every one and goes on after a failure.
pruning prune(const name_table& table, const platform::directory& logdir,
              const month_set& not_updated, const night_lines& lines);
