#include "archive/readback.h"

#include <gtest/gtest.h>
#include <zip.h>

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

TEST(readback, only_a_plain_file_s_entry_gives_a_file_back) {
  struct attributes_case {
    std::uint32_t attributes;
    std::uint8_t opsys;  // the system the entry was made on
    bool plain;
  };
  const attributes_case cases[] = {
      {0100644u << 16, ZIP_OPSYS_UNIX, true},
      {0100444u << 16 | 0x01, ZIP_OPSYS_UNIX, true},  // with the DOS read-only attribute
      {0600u << 16, ZIP_OPSYS_UNIX, true},            // no type: as Python's zipfile writes
      {0, ZIP_OPSYS_UNIX, true},
      {0100644u << 16 | 0x10, ZIP_OPSYS_UNIX, true},  // the mode says more than the DOS byte
      {0120777u << 16, ZIP_OPSYS_UNIX, false},        // a symbolic link: zip -y
      {040755u << 16 | 0x10, ZIP_OPSYS_UNIX, false},  // a directory
      {040755u << 16, ZIP_OPSYS_UNIX, false},
      {0x10, ZIP_OPSYS_UNIX, false},            // no type, and the DOS directory attribute
      {010644u << 16, ZIP_OPSYS_UNIX, false},   // a FIFO
      {020644u << 16, ZIP_OPSYS_UNIX, false},   // a character device
      {060644u << 16, ZIP_OPSYS_UNIX, false},   // a block device
      {0140777u << 16, ZIP_OPSYS_UNIX, false},  // a socket
      {0170000u << 16, ZIP_OPSYS_UNIX, false},
      {0x20, ZIP_OPSYS_DOS, true},  // the archive attribute
      {0x21, ZIP_OPSYS_DOS, true},  // read-only too
      {0x27, ZIP_OPSYS_DOS, true},  // hidden and system too
      {0, ZIP_OPSYS_DOS, true},
      {0x10, ZIP_OPSYS_DOS, false},
      {0x30, ZIP_OPSYS_DOS, false},
      {0x20, ZIP_OPSYS_WINDOWS_NTFS, true},
      {0x10, ZIP_OPSYS_WINDOWS_NTFS, false},
      {0x420, ZIP_OPSYS_WINDOWS_NTFS, false},  // a reparse point: a link
      {0x20, ZIP_OPSYS_VFAT, true},
      {0x10, ZIP_OPSYS_VFAT, false},
      {0x400, ZIP_OPSYS_DOS, false},
      {0100644u << 16 | 0x8020, ZIP_OPSYS_DOS, true},  // 7-Zip's Unix mode beside the attributes
      {0120777u << 16 | 0x8020, ZIP_OPSYS_DOS, false},
      {040755u << 16 | 0x8000, ZIP_OPSYS_WINDOWS_NTFS, false},
      {0120777u << 16 | 0x20, ZIP_OPSYS_DOS, true},  // without 7-Zip's mark, no mode
      {0x10, ZIP_OPSYS_MVS, true},                   // other systems' attributes are not read
      {0120777u << 16, ZIP_OPSYS_OS_X, true},
  };
  for (const attributes_case& c : cases) {
    EXPECT_EQ(plain_file_entry(c.opsys, c.attributes), c.plain)
        << "system " << int{c.opsys} << std::oct << ", attributes 0" << c.attributes;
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
