#pragma once

// The monthly archiving's work: a month's files handed to the archiver before anything is deleted.

#include "archive/months.h"
#include "platform/command.h"
#include "platform/directory.h"
#include "report/activity_log.h"
#include "run_settings.h"

// True when a plain file of the log directory `logdir` (settings.indir opened) has a name that
// begins with the month's two digits: the month has files to archive. A search that fails stops
// the run (report/directory_error.h).
bool month_has_files(const month& month, const run_settings& settings,
                     const platform::directory& logdir, activity_log& log);

// Hands the month's files to the archiver, for the month's archive in the same directory, and
// flushes the archive to the disk once it has succeeded. The run stops, having said so, when the
// directory's path no longer names `logdir` before the archiver starts or after it has ended.
// Returns how the archiver's run ended.
platform::command_result archive_month(const month& month, const run_settings& settings,
                                       const platform::directory& logdir, activity_log& log);
