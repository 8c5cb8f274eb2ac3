#pragma once

// The month table: each month's archive and the two digits with which its files' names begin.

#include <array>
#include <string_view>

// A month's archive in the log directory and the two digits with which its files' names begin.
struct month {
  const char* zipfile;
  const char* month_prefix;
};

// The twelve months, January first.
extern const std::array<month, 12> month_table;

// The archive of the month with which `name` begins ("JANLOG.ZIP" for "010126.LOG"); null when
// it begins with no month.
const char* zipfile_of(std::string_view name);
