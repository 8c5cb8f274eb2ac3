#include "pkzip/access-posix.h"

#include <sys/stat.h>

#include <algorithm>

namespace {

constexpr std::uint16_t read_bit = 4;

bool is_group_class(std::uint16_t tag) { return is_named(tag) || tag == acl_tag::group; }

bool is_group_entry(std::uint16_t tag) {
  return tag == acl_tag::group || tag == acl_tag::named_group;
}

// The user or group an entry is for: the file's owner and group for theirs.
std::uint32_t holder(const file_access& access, const acl_entry& entry) {
  if (entry.tag == acl_tag::owner) return access.owner;
  if (entry.tag == acl_tag::group) return access.group;
  return entry.id;
}

// The entry of `tag` (not a named one) in `access`, a file_access or a const one.
template <typename access_type>
auto find(access_type& access, std::uint16_t tag) -> decltype(&access.entries.front()) {
  const auto found = std::find_if(access.entries.begin(), access.entries.end(),
                                  [tag](const acl_entry& e) { return e.tag == tag; });
  return found == access.entries.end() ? nullptr : &*found;
}

const acl_entry* find_named(const file_access& access, std::uint16_t tag, std::uint32_t id) {
  const auto found = std::find_if(access.entries.begin(), access.entries.end(),
                                  [&](const acl_entry& e) { return e.tag == tag && e.id == id; });
  return found == access.entries.end() ? nullptr : &*found;
}

// What the entry gives, the mask applied as the system applies it.
std::uint16_t effective(const file_access& access, const acl_entry& entry) {
  const acl_entry* const mask = find(access, acl_tag::mask);
  return is_group_class(entry.tag) && mask != nullptr ? entry.perm & mask->perm : entry.perm;
}

bool reads(const file_access& access, const acl_entry& entry) {
  return (effective(access, entry) & read_bit) != 0;
}

bool reads(const file_access& access, std::uint16_t tag) {
  const acl_entry* const entry = find(access, tag);
  return entry != nullptr && reads(access, *entry);
}

// True when a user named by none of the member's entries gets read, whatever groups it is in.
bool reads_whatever_the_groups(const file_access& member) {
  return reads(member, acl_tag::other) &&
         std::all_of(member.entries.begin(), member.entries.end(), [&](const acl_entry& e) {
           return !is_group_entry(e.tag) || reads(member, e);
         });
}

bool names_user(const file_access& access, std::uint32_t uid) {
  return uid == access.owner || find_named(access, acl_tag::user, uid) != nullptr;
}

bool names_group(const file_access& access, std::uint32_t gid) {
  return gid == access.group || find_named(access, acl_tag::named_group, gid) != nullptr;
}

// The member gives read to the user `uid`.
bool gives_user(const file_access& member, std::uint32_t uid) {
  if (uid == member.owner) return reads(member, acl_tag::owner);
  if (const acl_entry* named = find_named(member, acl_tag::user, uid)) {
    return reads(member, *named);
  }
  return reads_whatever_the_groups(member);
}

// The member gives read to each of its users (its owner and named users) that falls in a group
// entry of `copy` or in its others, being named by none of its user entries.
bool gives_users_outside(const file_access& member, const file_access& copy) {
  return std::all_of(member.entries.begin(), member.entries.end(), [&](const acl_entry& e) {
    const bool user_entry = e.tag == acl_tag::owner || e.tag == acl_tag::user;
    return !user_entry || names_user(copy, holder(member, e)) || reads(member, e);
  });
}

// The member gives read to everyone in the group `gid` of `copy` whom no user entry of `copy`
// names: through that group, or through whichever of its entries they may fall in.
bool gives_group(const file_access& member, const file_access& copy, std::uint32_t gid) {
  if (!gives_users_outside(member, copy)) return false;
  const bool through_it =
      std::any_of(member.entries.begin(), member.entries.end(), [&](const acl_entry& e) {
        return is_group_entry(e.tag) && holder(member, e) == gid && reads(member, e);
      });
  return through_it || reads_whatever_the_groups(member);
}

// The member gives read to everyone whom no entry of `copy` but others' takes in.
bool gives_others(const file_access& member, const file_access& copy) {
  if (!gives_users_outside(member, copy) || !reads(member, acl_tag::other)) return false;
  return std::all_of(member.entries.begin(), member.entries.end(), [&](const acl_entry& e) {
    return !is_group_entry(e.tag) || names_group(copy, holder(member, e)) || reads(member, e);
  });
}

bool gives(const file_access& member, const file_access& copy, const acl_entry& entry) {
  switch (entry.tag) {
    case acl_tag::user:
      return gives_user(member, entry.id);
    case acl_tag::group:
    case acl_tag::named_group:
      return gives_group(member, copy, holder(copy, entry));
    case acl_tag::other:
      return gives_others(member, copy);
    default:
      return true;
  }
}

// The least that `copy` gives anyone but its owner and named users: what a user that it does not
// name may have, whatever its groups.
std::uint16_t least_given(const file_access& copy) {
  std::uint16_t least = 7;
  for (const acl_entry& e : copy.entries) {
    if (is_group_entry(e.tag) || e.tag == acl_tag::other) least &= effective(copy, e);
  }
  return least;
}

// Adds the named entries that every member has and `copy` lacks, each with what all of them give
// and no more than `copy` gives whoever it does not name.
void add_shared_entries(file_access& copy, const std::vector<const file_access*>& members) {
  const std::uint16_t least = least_given(copy);
  for (const acl_entry& first : members.front()->entries) {
    const bool in_copy =
        first.tag == acl_tag::user ? names_user(copy, first.id) : names_group(copy, first.id);
    if (!is_named(first.tag) || in_copy) continue;
    std::uint16_t perm = least;
    const bool shared = std::all_of(members.begin(), members.end(), [&](const file_access* m) {
      const acl_entry* const same = find_named(*m, first.tag, first.id);
      if (same != nullptr) perm &= effective(*m, *same);
      return same != nullptr;
    });
    if (shared) copy.entries.push_back({first.tag, perm, first.id});
  }
}

// Keeps the entries in the system's order, and a mask exactly when there are named entries: one
// made gives what the group class has, one left out is put into the group's entry.
void normalise(file_access& access) {
  const bool named = std::any_of(access.entries.begin(), access.entries.end(),
                                 [](const acl_entry& e) { return is_named(e.tag); });
  acl_entry* const mask = find(access, acl_tag::mask);
  if (named && mask == nullptr) {
    std::uint16_t group_class = 0;
    for (const acl_entry& e : access.entries) {
      if (is_group_class(e.tag)) group_class |= e.perm;
    }
    access.entries.push_back({acl_tag::mask, group_class, acl_no_id});
  } else if (!named && mask != nullptr) {
    find(access, acl_tag::group)->perm &= mask->perm;
    access.entries.erase(access.entries.begin() + (mask - access.entries.data()));
  }
  std::sort(access.entries.begin(), access.entries.end(),
            [](const acl_entry& a, const acl_entry& b) {
              return a.tag != b.tag ? a.tag < b.tag : a.id < b.id;
            });
}

}  // namespace

bool is_named(std::uint16_t tag) { return tag == acl_tag::user || tag == acl_tag::named_group; }

mode_t mode_of(const file_access& access) {
  const acl_entry* const mask = find(access, acl_tag::mask);
  const acl_entry* const group = mask != nullptr ? mask : find(access, acl_tag::group);
  return static_cast<mode_t>(find(access, acl_tag::owner)->perm << 6 | group->perm << 3 |
                             find(access, acl_tag::other)->perm);
}

void set_mode(file_access& access, mode_t mode) {
  const auto bits = [mode](int shift) { return static_cast<std::uint16_t>(mode >> shift & 7); };
  if (access.entries.empty()) {
    access.entries = {{acl_tag::owner, 0, acl_no_id},
                      {acl_tag::group, 0, acl_no_id},
                      {acl_tag::other, 0, acl_no_id}};
  }
  acl_entry* const mask = find(access, acl_tag::mask);
  find(access, acl_tag::owner)->perm = bits(6);
  (mask != nullptr ? mask : find(access, acl_tag::group))->perm = bits(3);
  find(access, acl_tag::other)->perm = bits(0);
}

bool may_read(const file_access& access, uid_t uid, const std::vector<gid_t>& groups) {
  if (uid == 0) return true;
  if (uid == access.owner) return reads(access, acl_tag::owner);
  if (const acl_entry* named = find_named(access, acl_tag::user, uid)) {
    return reads(access, *named);
  }
  bool in_a_group = false;
  for (const acl_entry& e : access.entries) {
    if (!is_group_entry(e.tag) ||
        std::find(groups.begin(), groups.end(), holder(access, e)) == groups.end()) {
      continue;
    }
    if (reads(access, e)) return true;
    in_a_group = true;
  }
  return !in_a_group && reads(access, acl_tag::other);
}

void narrow_access(file_access& copy, const std::vector<const file_access*>& members,
                   bool keeps_acls) {
  if (members.empty()) return;
  if (keeps_acls) add_shared_entries(copy, members);
  normalise(copy);
  // Each entry's own narrowing, judged on the entries that the copy then has.
  std::vector<std::uint16_t> narrowed;
  for (const acl_entry& e : copy.entries) {
    const bool given = std::all_of(members.begin(), members.end(),
                                   [&](const file_access* m) { return gives(*m, copy, e); });
    narrowed.push_back(given ? e.perm : static_cast<std::uint16_t>(e.perm & ~read_bit));
  }
  // Where the mask narrows an entry as far as it is to be narrowed, the entry keeps its own
  // permissions, and the mask alone shows the narrowing.
  acl_entry* const mask = find(copy, acl_tag::mask);
  if (mask != nullptr) {
    std::uint16_t group_class = 0;
    for (std::size_t i = 0; i < copy.entries.size(); ++i) {
      if (is_group_class(copy.entries[i].tag)) group_class |= narrowed[i];
    }
    mask->perm &= group_class;
  }
  for (std::size_t i = 0; i < copy.entries.size(); ++i) {
    acl_entry& e = copy.entries[i];
    if (e.tag == acl_tag::mask) continue;
    const bool masked = mask != nullptr && is_group_class(e.tag);
    if (!masked || (e.perm & mask->perm) != (narrowed[i] & mask->perm)) e.perm = narrowed[i];
  }
}
