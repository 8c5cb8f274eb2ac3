#include "pkzip/hidden_files.h"

#include <gtest/gtest.h>

namespace {

TEST(hidden_files, only_the_copies_of_runs_are_leftovers) {
  struct leftover_case {
    const char* name;
    leftover_kind kind;
    const char* copy;
  };
  const leftover_case cases[] = {
      {".JANLOG.ZIP.aB3dE9", leftover_kind::copy, ".JANLOG.ZIP.aB3dE9"},
      {".JANLOG.ZIP.aB3dE9.Zz0011", leftover_kind::libzip_copy, ".JANLOG.ZIP.aB3dE9"},
      {".JANLOG.ZIP.lock", leftover_kind::none, ""},
      {".JANLOG.ZIP.aB3dE", leftover_kind::none, ""},
      {".JANLOG.ZIP.aB3dE9x", leftover_kind::none, ""},
      {".JANLOG.ZIP.aB3dE9xZz0011", leftover_kind::none, ""},
      {".FEBLOG.ZIP.aB3dE9", leftover_kind::none, ""},
      {"JANLOG.ZIP.aB3dE9", leftover_kind::none, ""},
      {".JANLOG.ZIPxaB3dE9", leftover_kind::none, ""},
      {"JANLOG.ZIP", leftover_kind::none, ""},
  };
  for (const leftover_case& c : cases) {
    const leftover found = leftover_of("JANLOG.ZIP", c.name);
    EXPECT_EQ(found.kind, c.kind) << c.name;
    EXPECT_EQ(found.copy, c.copy) << c.name;
  }
}

TEST(hidden_files, a_copy_of_a_run_is_its_own_leftover) {
  const unsigned char random[copy_suffix_length] = {0, 25, 26, 61, 62, 255};
  const std::string name = copy_name("JANLOG.ZIP", random);
  EXPECT_EQ(name, ".JANLOG.ZIP.AZa9AH");
  EXPECT_EQ(leftover_of("JANLOG.ZIP", name).kind, leftover_kind::copy);
  EXPECT_EQ(lock_file_name("JANLOG.ZIP"), ".JANLOG.ZIP.lock");
  EXPECT_EQ(leftover_of("JANLOG.ZIP", lock_file_name("JANLOG.ZIP")).kind, leftover_kind::none);
}

}  // namespace
