/*
 * Runs a wildcard search from its first match to its end over a scratch directory that is filled
 * before it is opened.
 */
#include "platform/dir_search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/scratch_directory_test.h"

namespace {

TEST(dir_search, finds_each_match_then_ends_and_stays_ended) {
  const scratch_directory dir;
  for (const char* name : {"010126.LOG", "010226.LOG", "MAIN.TXT"}) {
    dir.write(name);
  }
  // Its name matches *.LOG, so only the test for plain files can keep it out of the results.
  std::filesystem::create_directory(dir.path / "010426.LOG");
  int error = 0;
  const platform::directory opened = platform::open_directory(dir.path.string(), error);
  ASSERT_TRUE(opened) << error;

  platform::ffblk ff;
  // A set, because a directory yields its names in no fixed order.
  std::set<std::string> found;
  platform::search_result searched = platform::findfirst(opened, "*.LOG", ff);
  for (; searched == platform::search_result::found; searched = platform::findnext(ff)) {
    found.insert(ff.ff_name);
  }
  EXPECT_EQ(searched, platform::search_result::end);
  EXPECT_EQ(found, (std::set<std::string>{"010126.LOG", "010226.LOG"}));
  EXPECT_EQ(platform::findnext(ff), platform::search_result::end);

  // No name begins with 02, so the very first step ends the search.
  EXPECT_EQ(platform::findfirst(opened, "02*.*", ff), platform::search_result::end);
}

}  // namespace
