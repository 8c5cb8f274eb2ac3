/*
 * Checks the access rule without touching a file: narrow_access on accesses built by file() and
 * compared as the text of shown(), and may_read on single users. The cases are chosen so that a
 * denial in a member reaches the archive through different entries: its group, its others, a named
 * entry or the mask.
 */
#include "pkzip/access-posix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pkzip/access-posix_test.h"

namespace {

using namespace access_test;

TEST(access, the_archive_keeps_read_only_where_every_member_gives_it) {
  const acl_entry nobody_denied{acl_tag::user, 0, nobody};
  // In the case where the mask narrows, the member's 0600 gives read to neither sbbs nor the
  // group, so the mask drops from 4 to 0. Both entries already give nothing under that mask, so
  // they keep their own r-- and only the mask shows the change.
  const struct {
    const char* why;
    file_access copy;
    std::vector<file_access> members;
    const char* want;
  } cases[] = {
      {"members of its group that it may read",
       file(0, 0, 0644),
       {file(0, 0, 0640)},
       "u::rw-,g::r--,o::---"},
      {"a member of another group",
       file(0, nogroup, 0640),
       {file(0, 0, 0640)},
       "u::rw-,g::---,o::---"},
      {"a member of another group that all may read",
       file(0, nogroup, 0644),
       {file(0, 0, 0644)},
       "u::rw-,g::r--,o::r--"},
      {"a member whose owner may not read it",
       file(0, 0, 0644),
       {file(nobody, 0, 0044)},
       "u::rw-,g::---,o::---"},
      {"a member that the archive's owner owns, its own denial its owner's",
       file(0, 0, 0644),
       {file(0, 0, 0044)},
       "u::rw-,g::r--,o::r--"},
      {"an ACL that every member has",
       file(0, 0, 0644),
       {file(0, 0, 0644, {nobody_denied}, 4), file(0, 0, 0640, {nobody_denied}, 4)},
       "u::rw-,u:65534:---,g::r--,m::r--,o::---"},
      {"an ACL that one member has",
       file(0, 0, 0644),
       {file(0, 0, 0644, {nobody_denied}, 4), file(0, 0, 0644)},
       "u::rw-,g::---,o::---"},
      {"an entry shared by all that gives more than the archive gives anyone",
       file(0, 0, 0600),
       {file(0, 0, 0600, {{acl_tag::user, 6, sbbs}}, 6)},
       "u::rw-,u:1000:---,g::---,m::---,o::---"},
      {"the archive's own entries that a member does not give, the mask narrowing them",
       file(0, 0, 0644, {{acl_tag::user, 4, sbbs}}, 4),
       {file(0, 0, 0600)},
       "u::rw-,u:1000:r--,g::r--,m::---,o::---"},
      {"the archive's own entry that a member gives, another not",
       file(0, 0, 0644, {{acl_tag::user, 4, sbbs}}, 4),
       {file(0, 0, 0640, {{acl_tag::user, 4, sbbs}}, 4), file(0, 0, 0644, {}, 0)},
       "u::rw-,u:1000:r--,g::r--,m::r--,o::---"},
      {"a named group whose members a member's group lets read",
       file(0, 0, 0640, {{acl_tag::named_group, 4, nogroup}}, 4),
       {file(0, nogroup, 0640)},
       "u::rw-,g::---,g:65534:r--,m::r--,o::---"},
  };
  for (const auto& c : cases) {
    file_access copy = c.copy;
    std::vector<const file_access*> members;
    // The pointers lead into the case's own members, which outlive the call.
    for (const file_access& m : c.members) members.push_back(&m);
    narrow_access(copy, members, true);
    EXPECT_EQ(shown(copy), c.want) << c.why;
  }
}

TEST(access, an_entry_is_carried_only_where_the_file_system_keeps_acls) {
  file_access copy = file(0, 0, 0644);
  const file_access member = file(0, 0, 0644, {{acl_tag::user, 0, nobody}}, 4);
  // Without the named entry, nobody would fall into the copy's group or its others, and the member
  // denies that user; so both lose read, and 0644 becomes 0600.
  narrow_access(copy, {&member}, false);
  EXPECT_EQ(shown(copy), "u::rw-,g::---,o::---");  // no mask: the permission bits say it all
  EXPECT_EQ(mode_of(copy), 0600U);
}

TEST(access, the_owner_reads_as_the_system_decides) {
  // The mask of 4 leaves the group's read in force, so group members not named here may read.
  const file_access day_log = file(sbbs, nogroup, 0640, {{acl_tag::user, 0, nobody}}, 4);
  EXPECT_TRUE(may_read(day_log, 0, {}));
  EXPECT_TRUE(may_read(day_log, sbbs, {}));
  EXPECT_FALSE(may_read(day_log, nobody, {nogroup}));  // named, and denied, before its group
  EXPECT_TRUE(may_read(day_log, 1001, {nogroup}));
  // In none of its groups, this user falls to others, which have no bits.
  EXPECT_FALSE(may_read(day_log, 1001, {}));
  EXPECT_FALSE(may_read(file(nobody, 0, 0044), nobody, {0}));  // its owner's bits decide
  // The file's group is 0, which this user is not in, so others' read applies.
  EXPECT_TRUE(may_read(file(0, 0, 0604), nobody, {nogroup}));
  EXPECT_FALSE(may_read(file(0, nogroup, 0604), nobody, {nogroup}));  // its group's bits decide
}

}  // namespace
