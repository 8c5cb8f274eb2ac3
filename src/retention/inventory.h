#pragma once

// The inventory: the day logs of the log directory, found in one look before anything is archived
// or deleted, and under option Z what the pruning checks the archived copies against.

#include <string>
#include <string_view>

#include "platform/directory.h"
#include "report/activity_log.h"
#include "retention/name_table.h"
#include "run_settings.h"

// A day log is a plain file whose name matches "*.LOG" and begins with the two digits of a month,
// 01 to 12, as the board names them (MMDDYY.LOG); the logs of the board's servers beside them
// (http-*.log, FS122026.LOG, MAIN.LOG) are not. True when `name` begins with a month.
bool begins_with_month(std::string_view name);

// Finds every day log (plain files only) in the log directory `logdir` (settings.indir opened)
// and returns their names in pruning order. When the run reads back (reads_back) it also takes
// the stamp of each one that is to be pruned: its look is the run's one look before anything is
// archived, and the pruning deletes a day log only as that look saw it. Stops the run
// (report/stop.h), after saying so, when the directory cannot be read or memory for the names
// cannot be had.
name_table find_day_logs(const platform::directory& logdir, const run_settings& settings,
                         activity_log& log);

// Gives each day log of `table`, in any order, whose logon list file's name as its case makes it
// (logon_list_name) is none of the names `listed` that the listing found (logon list files of any
// case, each name followed by "\0"), the one of them that differs from that name only in the case
// of its letters, when there is exactly one and it is not the logon list file's name of another
// day log of the table (name_table::logon_lists_in_other_case). Beside `listed` it holds where
// each name begins while it looks, and then only the few names that no day log's case makes.
void find_logon_lists_in_other_case(name_table& table, std::string_view listed);
