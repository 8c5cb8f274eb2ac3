#pragma once

// An access ACL as Linux keeps it: the bytes of a file's attribute "system.posix_acl_access".

#include <sys/types.h>

#include <string>
#include <string_view>

#include "pkzip/access-posix.h"

// The access of a file of `owner`, `group` and permission bits `mode` whose ACL attribute is
// `acl` (empty for none). False when the attribute is not one the system writes.
bool read_access(uid_t owner, gid_t group, mode_t mode, std::string_view acl, file_access& access);

// The ACL attribute that gives `access`; empty when the permission bits say all of it (it has no
// named entry).
std::string acl_attribute(const file_access& access);
