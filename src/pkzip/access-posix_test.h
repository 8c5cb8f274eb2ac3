#pragma once

// The accesses that the access rule's tests take and show, written as getfacl shows them.

#include <algorithm>
#include <string>
#include <vector>

#include "pkzip/access-posix.h"

namespace access_test {

constexpr std::uint32_t nobody = 65534;
constexpr std::uint32_t nogroup = 65534;
constexpr std::uint32_t sbbs = 1000;

// A file of `owner`, `group` and `mode`, with the named entries `named` and then the mask of
// `mask` when it has any.
inline file_access file(uid_t owner, gid_t group, mode_t mode,
                        const std::vector<acl_entry>& named = {}, std::uint16_t mask = 0) {
  file_access access{owner, group, {}};
  set_mode(access, mode);
  if (!named.empty()) {
    for (const acl_entry& e : named) access.entries.insert(access.entries.end() - 1, e);
    access.entries.insert(access.entries.end() - 1, {acl_tag::mask, mask, 0xFFFFFFFF});
    std::stable_sort(access.entries.begin(), access.entries.end(),
                     [](const acl_entry& a, const acl_entry& b) { return a.tag < b.tag; });
  }
  return access;
}

// The entries as getfacl writes them: "u::rw-,u:65534:---,g::r--,m::r--,o::r--".
inline std::string shown(const file_access& access) {
  std::string text;
  for (const acl_entry& e : access.entries) {
    if (!text.empty()) text += ',';
    text += e.tag <= acl_tag::user ? "u:" : e.tag <= acl_tag::named_group ? "g:" : "";
    if (e.tag == acl_tag::mask) text += "m:";
    if (e.tag == acl_tag::other) text += "o:";
    if (e.tag == acl_tag::user || e.tag == acl_tag::named_group) text += std::to_string(e.id);
    text += ':';
    text += e.perm & 4 ? 'r' : '-';
    text += e.perm & 2 ? 'w' : '-';
    text += e.perm & 1 ? 'x' : '-';
  }
  return text;
}

}  // namespace access_test
