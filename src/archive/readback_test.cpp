#include "archive/readback.h"

#include <gtest/gtest.h>

#include "archive/months.h"

namespace {

TEST(readback, entries_of_a_file_are_found_by_name_case_and_last_path_part) {
  struct entry_case {
    const char* entry;
    const char* name;
    bool names_it;
  };
  const entry_case cases[] = {
      {"010126.LOG", "010126.LOG", true},
      {"010126.LOG", "010126.log", true},  // PKZIP on the PC stored names in capitals
      {"010126.log", "010126.LOG", true},
      {"logs/010126.LOG", "010126.LOG", true},  // zip without -j keeps the directory
      {"sbbs/data/logs/010126.lol", "010126.LOL", true},
      {"010126.LOG", "010126.LOL", false},
      {"x010126.LOG", "010126.LOG", false},
      {"010126.LOG.bak", "010126.LOG", false},
      {"logs/", "010126.LOG", false},
      {"logs\\010126.LOG", "010126.LOG", false},  // a backslash is part of a name, not a path
      {"010126.LOG/", "010126.LOG", false},
      {"010126LOG", "010126.LOG", false},
      {"\xc3\xa9.LOG", "\xc3\x89.LOG", false},  // only a to z fold, as DOS folds names
  };
  for (const entry_case& c : cases) {
    EXPECT_EQ(names_file(c.entry, c.name), c.names_it) << c.entry << " for " << c.name;
  }
}

TEST(readback, each_name_has_the_archive_of_the_month_it_begins_with) {
  EXPECT_STREQ(zipfile_of("010126.LOG"), "JANLOG.ZIP");
  EXPECT_STREQ(zipfile_of("093025.lol"), "SEPLOG.ZIP");
  EXPECT_STREQ(zipfile_of("12.LOG"), "DECLOG.ZIP");
  EXPECT_EQ(zipfile_of("13.LOG"), nullptr);
  EXPECT_EQ(zipfile_of("1"), nullptr);
}

}  // namespace
