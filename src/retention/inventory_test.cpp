/*
 * Checks the month test on file names and the matching of logon list files whose case differs from
 * their day log's. Both tests walk a table of cases and need no directory on disk: the second
 * fills a name_table by hand, runs the matching on it once and reads the result back through the
 * table's own lookup.
 */
#include "retention/inventory.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

TEST(day_log, name_begins_with_the_number_of_a_month) {
  // Only the first two characters count: "1301.LOG" gives 1 * 10 + 3 = 13 and "00.LOG" gives 0,
  // both outside 1 to 12, while "1" is too short.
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

TEST(inventory, a_logon_list_file_in_another_case_is_the_day_log_s_when_it_is_no_other_s) {
  struct case_case {
    const char* what;
    std::vector<std::string> day_logs;
    std::vector<std::string> listed;
    std::vector<const char*> want;  // each day log's logon list file in another case, or null
  };
  // With two candidates, both names fold to the same key, so the match is ambiguous and gives
  // null. With its own name there too, "120126.lol" is the day log's own, which rules out
  // "120126.LOL".
  const case_case cases[] = {
      {"upper case beside a lower-case day log",
       {"120126.log", "120226.log"},
       {"120126.LOL"},
       {"120126.LOL"}},
      {"lower case beside an upper-case day log",
       {"120126.LOG", "120226.LOG"},
       {"120126.lol"},
       {"120126.lol"}},
      {"mixed case", {"120126.log", "120226.log"}, {"120126.Lol"}, {"120126.Lol"}},
      {"its own name there too",
       {"120126.log", "120226.log"},
       {"120126.LOL", "120126.lol"},
       {nullptr}},
      {"two candidates", {"120126.log", "120226.log"}, {"120126.LOL", "120126.Lol"}, {nullptr}},
      {"the one another day log's case makes, that one kept",
       {"120126.Log", "120126.log"},
       {"120126.lol"},
       {nullptr}},
      {"the one another due day log's case makes",
       {"120126.LOG", "120126.log", "120226.log"},
       {"120126.lol"},
       {nullptr, nullptr}},
      {"each day log's, the newest too",
       {"120126.log", "120226.log"},
       {"120226.LOL"},
       {nullptr, "120226.LOL"}},
      {"a name of another form",
       {"01notes.log", "01xx.LOG"},
       {"01NOTES.lol", "01xx.LOL"},
       {"01NOTES.lol", nullptr}},
      {"names of both forms, each its own day log's",
       {"120126.log", "01notes.LOG", "120226.log"},
       {"120126.LOL", "01notes.lol", "120226.lol"},
       {"120126.LOL", "01notes.lol", nullptr}},
      {"none listed", {"120126.log", "120226.log"}, {}, {nullptr}},
  };
  for (const case_case& c : cases) {
    SCOPED_TRACE(c.what);
    name_table table;
    for (const std::string& name : c.day_logs) table.add(name);
    std::string listed;
    // The '\0' must be added as a char: as the literal "\0" it would append nothing and the names
    // would run together.
    for (const std::string& name : c.listed) listed += name + '\0';
    find_logon_lists_in_other_case(table, listed);
    for (std::size_t i = 0; i < table.size(); ++i) {
      const std::string* const found = table.logon_list_in_other_case(i);
      // A `want` shorter than `day_logs` expects null for the rest.
      if (i < c.want.size() && c.want[i] != nullptr) {
        // Fatal, so that a null is not dereferenced below.
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(*found, c.want[i]);
      } else {
        EXPECT_EQ(found, nullptr) << i;
      }
    }
  }
}

}  // namespace
