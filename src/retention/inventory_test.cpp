/*
 * Checks begins_with_month against a table of names at and beyond the ends of the range 01 to 12,
 * too short, or with their digits further on.
 */
#include "retention/inventory.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(day_log, name_begins_with_the_number_of_a_month) {
  // Only the first two characters decide: 01xx.LOG passes, while 1301.LOG fails on its 13.
  const std::pair<const char*, bool> cases[] = {
      {"010126.LOG", true},
      {"123125.log", true},
      {"12.LOG", true},
      {"01xx.LOG", true},
      {"09.LOG", true},
      {"10 notes.LOG", true},
      {"00.LOG", false},
      {"001226.LOG", false},
      {"131226.LOG", false},
      {"1301.LOG", false},
      {"0.LOG", false},
      {"1.LOG", false},
      {"MAIN.LOG", false},
      {"FS122026.LOG", false},
      {"http-2026-12-01.log", false},
      {"991231.LOG", false},
      {"", false},
      {"1", false},
      {"\x30\x31", true},
      {"-1.LOG", false},
      {"20.LOG", false},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(begins_with_month(name), want) << name;
}

}  // namespace
