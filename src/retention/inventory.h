#pragma once

#include "retention/name_table.h"

// Finds every day log ("*.LOG", plain files only) in the log directory `logdir` (from
// platform::open_directory) and returns their names in pruning order. Stops the run when memory
// for the names cannot be had.
name_table find_day_logs(int logdir);
