#pragma once

// The month table: each month's archive and the two digits with which its files' names begin.

#include <array>
#include <bitset>
#include <cstddef>
#include <optional>
#include <string_view>

// A month's archive in the log directory and the two digits with which its files' names begin.
struct month {
  const char* zipfile;
  const char* month_prefix;
};

// The twelve months, January first.
extern const std::array<month, 12> month_table;

// Months, each by its place in month_table: those whose archiver run failed, say.
using month_set = std::bitset<12>;

// The place in month_table of the month with which `name` begins; none when it begins with no
// month.
std::optional<std::size_t> month_of(std::string_view name);

// The archive of the month with which `name` begins ("JANLOG.ZIP" for "010126.LOG"); null when
// it begins with no month.
const char* zipfile_of(std::string_view name);
