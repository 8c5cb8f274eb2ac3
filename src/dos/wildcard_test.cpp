/*
 * Checks wildcard matching on a table of pairs, then the rule that ties wildcard_key to it: for a
 * pattern without a star, equal keys and a match must go together.
 */
#include "dos/wildcard.h"

#include <gtest/gtest.h>

namespace {

struct wildcard_case {
  const char* pattern;
  const char* name;
  bool want;
};

// The extension is what follows the last dot, so "LOG" has none and fails "*.LOG", while ".LOG"
// has an empty stem, which a star accepts. E9 and C9 stay different, as only a to z are folded.
const wildcard_case wildcard_cases[] = {
    {"*.LOG", "010126.LOG", true},
    {"*.LOG", "010126.log", true},
    {"*.LOG", "010126.Log", true},
    {"*.LOG", "a very long day log name.log", true},
    {"*.LOG", "a.b.LOG", true},
    {"*.LOG", "x.LOGS", false},
    {"*.LOG", "x.LO", false},
    {"*.LOG", "LOG", false},
    {"*.LOG", "010126.LOG.bak", false},
    {"*.LOG", "010126.LOL", false},
    {"*.LOG", ".LOG", true},
    {"01*.*", "010126.LOG", true},
    {"01*.*", "010126.lol", true},
    {"01*.*", "01abc", true},
    {"01*.*", "01", true},
    {"01*.*", "0", false},
    {"01*.*", "1201.LOG", false},
    {"01*.*", "JANLOG.ZIP", false},
    {"*.*", "anything.at.all", true},
    {"*.*", "noextension", true},
    {"*", "noextension", true},
    {"*", "name.ext", false},
    {"A*", "abc", true},
    {"\xE9*.LOG", "\xC9x.LOG", false},
    {"\xE9*.LOG", "\xE9x.log", true},
};

TEST(wildcard, matches_name_and_extension_the_dos_way) {
  for (const auto& c : wildcard_cases) {
    EXPECT_EQ(dos::matches_wildcard(c.pattern, c.name), c.want)
        << c.pattern << " against " << c.name;
  }
}

TEST(wildcard, a_pattern_without_a_star_matches_the_names_of_its_key) {
  const char* const names[] = {"010126.LOG", "010126.log", "010126.LOG.", "010126",  "010126.",
                               "010126..",   "A.B.",       "A.B",         "a.b",     ".LOG",
                               ".log",       "",           "\xE9.LOG",    "\xC9.LOG"};
  // Every name is tried as a pattern against every name, itself included, so a key that merged two
  // different names, such as "A.B." and "A.B", would fail.
  for (const char* pattern : names) {
    for (const char* name : names) {
      EXPECT_EQ(dos::wildcard_key(pattern) == dos::wildcard_key(name),
                dos::matches_wildcard(pattern, name))
          << pattern << " against " << name;
    }
  }
  EXPECT_FALSE(dos::has_wildcard("010126.LOG"));
  EXPECT_TRUE(dos::has_wildcard("01*.*"));
}

}  // namespace
