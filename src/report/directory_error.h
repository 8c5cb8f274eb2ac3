#pragma once

#include <string>

#include "report/activity_log.h"

// Says on standard output that the log directory `directory` (as typed on the command line) cannot
// be opened, for the system's reason `error` (an errno value).
void report_unusable_directory(const std::string& directory, int error);

// Says on the console and in the activity log that the log directory `directory` (as typed on the
// command line), opened for the run, cannot be read, for the system's reason `error` (an errno
// value); then closes the activity log and stops the run with exit status 1. For every search of
// the open directory that fails, whichever stage it serves.
[[noreturn]] void stop_unreadable_directory(const std::string& directory, int error,
                                            activity_log& log);
