#pragma once

// The stop of a run whose opened log directory cannot be read: said alike by every stage that
// searches it.

#include <string>

#include "report/activity_log.h"

// Says on the console and in the activity log that the log directory `directory` (as typed on the
// command line), opened for the run, cannot be read, for the system's reason `error` (an errno
// value); then stops the run (report/stop.h). For every search of the open directory that fails,
// whichever stage it serves.
[[noreturn]] void stop_unreadable_directory(const std::string& directory, int error,
                                            activity_log& log);
