/*
 * Turns the bytes of Linux's access ACL attribute into the entries of a file_access and back, and
 * does so on open files. The value is a 4-byte version and then 8 bytes an entry: tag, permissions
 * and id, low byte first. Reading goes from read_acl to read_access, which takes the mode bits
 * when the attribute is empty; writing goes through acl_attribute, whose empty result means that
 * the attribute is removed.
 */
#include "pkzip/access-linux.h"

#include <linux/limits.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace {

constexpr const char* access_acl = "system.posix_acl_access";
constexpr std::uint32_t acl_version = 2;
constexpr std::size_t header_size = 4;
constexpr std::size_t entry_size = 8;

// Goes from the highest byte down: FE FF 00 00 gives 0xFFFE, 65534. The cast to unsigned char
// keeps a byte above 7F from being sign-extended over the others. The caller checks the bounds.
std::uint32_t little_endian(std::string_view bytes, std::size_t at, std::size_t length) {
  std::uint32_t value = 0;
  for (std::size_t i = length; i-- > 0;)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

void append_little_endian(std::string& out, std::uint32_t value, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

bool has_entry(const file_access& access, std::uint16_t tag) {
  return std::any_of(access.entries.begin(), access.entries.end(),
                     [tag](const acl_entry& e) { return e.tag == tag; });
}

// Reads the access ACL of the open file `fd` into `value`, empty when it has none; `kept` tells
// whether its file system keeps ACLs. False with errno set when it cannot be read.
bool read_acl(int fd, std::string& value, bool& kept) {
  kept = true;
  char small[512];  // room for 63 entries: a look in memory that the member's file rarely outgrows
  ssize_t size = fgetxattr(fd, access_acl, small, sizeof small);
  if (size >= 0) {
    value.assign(small, static_cast<std::size_t>(size));
    return true;
  }
  value.clear();
  // Neither error is a failure: both leave the value empty, and only ENOTSUP clears `kept`.
  if (errno == ENODATA || errno == ENOTSUP) {
    kept = errno != ENOTSUP;
    return true;
  }
  if (errno != ERANGE) return false;
  // ERANGE means that the value outgrew the buffer; the second try has room for the longest value
  // Linux allows, so it needs no size asked for first.
  value.resize(XATTR_SIZE_MAX);
  size = fgetxattr(fd, access_acl, value.data(), value.size());
  if (size < 0) return false;
  value.resize(static_cast<std::size_t>(size));
  return true;
}

}  // namespace

bool read_access(uid_t owner, gid_t group, mode_t mode, std::string_view acl, file_access& access) {
  access = {owner, group, {}};
  if (acl.empty()) {
    set_mode(access, mode);
    return true;
  }
  // The size is checked first, so that no read below passes the end.
  if (acl.size() < header_size || (acl.size() - header_size) % entry_size != 0 ||
      little_endian(acl, 0, 4) != acl_version) {
    return false;
  }
  for (std::size_t at = header_size; at < acl.size(); at += entry_size) {
    access.entries.push_back({static_cast<std::uint16_t>(little_endian(acl, at, 2)),
                              static_cast<std::uint16_t>(little_endian(acl, at + 2, 2)),
                              little_endian(acl, at + 4, 4)});
  }
  // mode_of and set_mode use these three entries without a null check.
  return has_entry(access, acl_tag::owner) && has_entry(access, acl_tag::group) &&
         has_entry(access, acl_tag::other);
}

std::string acl_attribute(const file_access& access) {
  if (!has_entry(access, acl_tag::mask)) return {};
  std::string out;
  append_little_endian(out, acl_version, 4);
  for (const acl_entry& e : access.entries) {
    append_little_endian(out, e.tag, 2);
    append_little_endian(out, e.perm, 2);
    append_little_endian(out, is_named(e.tag) ? e.id : acl_no_id, 4);
  }
  return out;
}

bool read_file_access(int fd, const struct stat& st, file_access& access, bool& kept) {
  std::string acl;
  if (!read_acl(fd, acl, kept)) return false;
  if (read_access(st.st_uid, st.st_gid, st.st_mode, acl, access)) return true;
  // read_access sets no errno, but the callers report it.
  errno = EINVAL;
  return false;
}

bool write_file_access(int fd, const file_access& access) {
  const std::string value = acl_attribute(access);
  if (!value.empty()) return fsetxattr(fd, access_acl, value.data(), value.size(), 0) == 0;
  // Having no attribute to remove is success.
  return fremovexattr(fd, access_acl) == 0 || errno == ENODATA || errno == ENOTSUP;
}
