/*
 * Finds a month's archive by scanning a fixed table of twelve two-digit prefixes for the one the
 * name starts with.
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

const char* zipfile_of(std::string_view name) {
  for (const month& month : month_table) {
    // The prefixes differ and are equally long, so at most one row can match.
    if (name.starts_with(month.month_prefix)) return month.zipfile;
  }
  return nullptr;
}
