#pragma once

#include <string>

#include "retention/name_table.h"

// Finds every day log ("*.LOG", plain files only) in `indir`, which ends in "/", and returns their
// names in pruning order. Stops the run when memory for the names cannot be had.
name_table find_day_logs(const std::string& indir);
