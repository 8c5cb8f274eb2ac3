/*
 * Checks that the names made for copies and the check that recognises them agree, and that near
 * misses are turned down. One test runs a table of names against a single archive; the other makes
 * a name from fixed bytes, so its exact text can be expected, and hands it back to the check.
 */
#include "pkzip/hidden_files.h"

#include <gtest/gtest.h>

namespace {

TEST(hidden_files, only_the_copies_of_runs_have_a_copy_name) {
  struct copy_case {
    const char* name;
    bool copy;
  };
  const copy_case cases[] = {
      {".JANLOG.ZIP.pkzip-aB3dE9", true},
      {".JANLOG.ZIP.pkzip-000000", true},
      // The sysop's own files beside the archive.
      {".JANLOG.ZIP.backup", false},
      {".JANLOG.ZIP.2026-1", false},
      {".JANLOG.ZIP.lock", false},
      // What earlier versions left, a copy and libzip's copy: the sysop deletes them by hand.
      {".JANLOG.ZIP.aB3dE9", false},
      {".JANLOG.ZIP.aB3dE9.Zz0011", false},
      {".JANLOG.ZIP.pkzip-aB3dE9.Zz0011", false},
      // Near misses of the form.
      {".JANLOG.ZIP.pkzip-aB3dE", false},
      {".JANLOG.ZIP.pkzip-aB3dE9x", false},
      {".JANLOG.ZIP.pkzip-aB3-E9", false},
      {".JANLOG.ZIP.pkzip-aB3.E9", false},
      {".JANLOG.ZIP.pkzip_aB3dE9", false},
      {".JANLOG.ZIP.PKZIP-aB3dE9", false},
      {".FEBLOG.ZIP.pkzip-aB3dE9", false},
      {"JANLOG.ZIP.pkzip-aB3dE9", false},
      {".JANLOG.ZIPxpkzip-aB3dE9", false},
      {".JANLOG.ZIP.pkzip-", false},
      {"JANLOG.ZIP", false},
      {"", false},
  };
  for (const copy_case& c : cases) {
    // The name goes into the failure message, as the line number is the same for every row.
    EXPECT_EQ(is_copy_name("JANLOG.ZIP", c.name), c.copy) << c.name;
  }
}

TEST(hidden_files, a_copy_of_a_run_has_a_copy_name) {
  // The bytes sit at the edges of the alphabet: 0 and 25 give A and Z, 26 gives a, 61 gives the
  // last letter, 9, and 62 and 255 wrap to A and H.
  const unsigned char random[copy_suffix_length] = {0, 25, 26, 61, 62, 255};
  const std::string name = copy_name("JANLOG.ZIP", random);
  EXPECT_EQ(name, ".JANLOG.ZIP.pkzip-AZa9AH");
  EXPECT_TRUE(is_copy_name("JANLOG.ZIP", name));
  EXPECT_EQ(lock_file_name("JANLOG.ZIP"), ".JANLOG.ZIP.lock");
  EXPECT_FALSE(is_copy_name("JANLOG.ZIP", lock_file_name("JANLOG.ZIP")));
}

}  // namespace
