#pragma once

// The pruning order of day logs: by the date in their names, oldest first.

#include <string_view>

#include "retention/name_table.h"

// True when day log `a` is pruned before `b`. A name whose stem is six digits MMDDYY (month 01 to
// 12, day 01 to 31) is dated, YY 69 to 99 being 19YY and 00 to 68 20YY; dated names go oldest
// first and before all others. Names of the same date, and undated names among themselves, go in
// byte order.
bool prunes_before(std::string_view a, std::string_view b);

// Puts the table in pruning order.
void sort(name_table& table);
