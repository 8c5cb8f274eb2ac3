/*
 * Checks the attribute's bytes against a literal, then reads them back and expects the same
 * entries.
 */
#include "pkzip/access-linux.h"

#include <gtest/gtest.h>

#include <string>

#include "pkzip/access-posix_test.h"

namespace {

using namespace access_test;

TEST(access, the_attribute_is_read_and_written_as_the_system_keeps_it) {
  const file_access access = file(0, 0, 0640, {{acl_tag::user, 4, nobody}}, 4);
  const std::string attribute = acl_attribute(access);
  // The header, then the owner, the named user, the group, the mask and others.
  ASSERT_EQ(attribute.size(), 4U + 5 * 8);
  EXPECT_EQ(attribute.substr(0, 12), std::string("\x02\0\0\0\x01\0\x06\0\xFF\xFF\xFF\xFF", 12));
  EXPECT_EQ(attribute.substr(12, 8), std::string("\x02\0\x04\0\xFE\xFF\0\0", 8));
  file_access read;
  ASSERT_TRUE(read_access(0, 0, 0640, attribute, read));
  EXPECT_EQ(shown(read), shown(access));
  EXPECT_EQ(mode_of(read), 0640U);
  // One byte short leaves 39 after the header, no multiple of 8; the next value has the right
  // length but another version.
  EXPECT_FALSE(read_access(0, 0, 0640, attribute.substr(1), read));
  EXPECT_FALSE(read_access(0, 0, 0640, std::string("\x01\0\0\0", 4), read));
  // Permission bits that say it all are no attribute, and none is no more than they say.
  EXPECT_EQ(acl_attribute(file(0, 0, 0640)), "");
  ASSERT_TRUE(read_access(sbbs, nogroup, 0640, "", read));
  EXPECT_EQ(shown(read), "u::rw-,g::r--,o::---");
  EXPECT_EQ(read.owner, sbbs);
  EXPECT_EQ(read.group, nogroup);
}

}  // namespace
