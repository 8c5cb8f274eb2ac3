/*
 * Checks the pruning order in two ways: whole lists are put out of order, sorted through a
 * name_table and compared with the wanted list, and single pairs are compared by prunes_before.
 */
#include "retention/order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::string> sorted(const std::vector<std::string>& names) {
  name_table table;
  for (const auto& name : names) table.add(name);
  // Sorting moves the offsets, not the names' text, so the names are read back through name(i).
  sort(table);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < table.size(); ++i) out.emplace_back(table.name(i));
  return out;
}

TEST(order, dated_names_follow_the_calendar_across_the_year_boundary) {
  // Years 69 to 99 are 19YY, so 010169.LOG has the lowest key, 19690101, and 123168.LOG the
  // highest, 20681231.
  const std::vector<std::string> calendar = {
      "010169.LOG",  // 1969
      "123199.LOG",  // 1999
      "010100.LOG",  // 2000
      "113025.LOG", "120125.LOG", "123125.LOG", "010126.LOG",
      "010126.log", "010226.LOG", "021526.LOG", "123168.LOG",  // 2068
  };
  std::vector<std::string> shuffled = calendar;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  EXPECT_EQ(sorted(shuffled), calendar);
}

TEST(order, undated_names_follow_the_dated_ones_in_byte_order) {
  // 000126.LOG is first by bytes, but month 00 leaves it undated, so it follows 123125.LOG.
  const std::vector<std::string> want = {
      "123125.LOG",
      "010126.LOG",
      // Not dated: a month or day out of range, other stem lengths, other characters.
      "000126.LOG",
      "010026.LOG",
      "01012.LOG",
      "0101260.LOG",
      "013226.LOG",
      "131226.LOG",
      "991231.LOG",
      "MAIN.LOG",
      "a.b.LOG",
      "x\xE9.LOG",
      "x\xFF.LOG",
  };
  std::vector<std::string> shuffled = want;
  std::reverse(shuffled.begin(), shuffled.end());
  EXPECT_EQ(sorted(shuffled), want);
}

TEST(order, is_a_strict_order) {
  const std::string names[] = {"010126.LOG", "010126.log", "MAIN.LOG", "MAIN.LOGX", "123199.LOG"};
  for (const auto& a : names) {
    EXPECT_FALSE(prunes_before(a, a)) << a;
    for (const auto& b : names) {
      if (a != b) {
        // 010126.LOG and 010126.log share a date, so the byte order must decide between them; a
        // tie would leave their order after std::sort open.
        EXPECT_NE(prunes_before(a, b), prunes_before(b, a)) << a << " " << b;
      }
    }
  }
}

}  // namespace
