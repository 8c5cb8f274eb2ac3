#pragma once

// Who may read a file, as its owner, group, permission bits and access ACL say it (POSIX.1e's
// ACLs, as Linux and FreeBSD keep them), and the rule by which an archive gives no one more of its
// members than they give: what archive_file-posix.cpp reads, narrows and writes.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One entry of an access ACL.
struct acl_entry {
  std::uint16_t tag;   // one of acl_tag's
  std::uint16_t perm;  // 4 read, 2 write, 1 execute
  std::uint32_t id;    // the user's or group's of a named entry; no one's for the others
};

namespace acl_tag {
enum : std::uint16_t { owner = 1, user = 2, group = 4, named_group = 8, mask = 0x10, other = 0x20 };
}
// The id of an entry that is not a named one.
constexpr std::uint32_t acl_no_id = 0xFFFFFFFF;

// True for the entries that name a user or a group.
bool is_named(std::uint16_t tag);

// A file's access: its owner and group, and its entries in the system's order (the owner's, the
// named users', the group's, the named groups', the mask when there are named entries, others').
// A file without an ACL has the owner's, the group's and others' entries of its permission bits.
struct file_access {
  uid_t owner = 0;
  gid_t group = 0;
  std::vector<acl_entry> entries;
};

// Reads the access of the open file `fd`, of the status `st`: its owner, group and permission bits,
// and its access ACL where its file system keeps ACLs; `kept` tells whether it does. False, with
// errno set, when it cannot be read. Defined for each system as it keeps ACLs (access-linux.cpp).
bool read_file_access(int fd, const struct stat& st, file_access& access, bool& kept);

// Gives the open file `fd` the ACL of `access`, or none when its permission bits say all of it,
// whatever it had (a directory's default ACL): an ACL lost could widen access, as the group's
// permission bits then stand for the ACL's mask. False, with errno set, when it cannot.
bool write_file_access(int fd, const file_access& access);

// The permission bits that the system shows for `access` (the mask's as the group's, with an ACL).
mode_t mode_of(const file_access& access);

// Gives the owner's, the group's (with an ACL, the mask's) and others' entries of `access` the
// permission bits of `mode`, as a change of mode does.
void set_mode(file_access& access, mode_t mode);

// True when the user `uid`, whose groups are `groups`, may read a file of `access`, as the system
// decides it; root may read any file.
bool may_read(const file_access& access, uid_t uid, const std::vector<gid_t>& groups);

// Narrows `copy`, the access that a new archive starts from, so that none of its entries but its
// owner's gives read to anyone whom some member of `members` may deny it; where `keeps_acls`, first
// adds each named entry that every member has and `copy` lacks, with no more than each of them and
// `copy` give. The owner's entry stays as it is; nothing is widened. A denial is read from the
// members' entries alone, as the groups of a user that neither names are not known.
void narrow_access(file_access& copy, const std::vector<const file_access*>& members,
                   bool keeps_acls);
