/*
 * Finds a file's month by comparing the start of its name with each prefix of month_table;
 * zipfile_of turns the index that month_of gives into the archive's name.
 */
#include "archive/months.h"

const std::array<month, 12> month_table = {{
    {"JANLOG.ZIP", "01"},
    {"FEBLOG.ZIP", "02"},
    {"MARLOG.ZIP", "03"},
    {"APRLOG.ZIP", "04"},
    {"MAYLOG.ZIP", "05"},
    {"JUNLOG.ZIP", "06"},
    {"JULLOG.ZIP", "07"},
    {"AUGLOG.ZIP", "08"},
    {"SEPLOG.ZIP", "09"},
    {"OCTLOG.ZIP", "10"},
    {"NOVLOG.ZIP", "11"},
    {"DECLOG.ZIP", "12"},
}};

std::optional<std::size_t> month_of(std::string_view name) {
  // The prefixes differ and are equally long, so at most one matches.
  for (std::size_t i = 0; i < month_table.size(); ++i) {
    if (name.starts_with(month_table[i].month_prefix)) return i;
  }
  return std::nullopt;
}

const char* zipfile_of(std::string_view name) {
  const std::optional<std::size_t> month = month_of(name);
  return month ? month_table[*month].zipfile : nullptr;
}
