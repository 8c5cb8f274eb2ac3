#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/directory-posix.h"
#include "platform/file_deletion.h"

namespace platform {

namespace {

// What remove makes of the file that a look at its name found, `looked` telling whether the look
// succeeded, `st` its status: removal::removed when it may be deleted.
deletion decide(bool looked, const struct stat& st) {
  if (!looked) return {removal::failed, errno};
  if (!S_ISREG(st.st_mode)) return {removal::no_plain_file};
  if ((st.st_mode & S_IWUSR) == 0) return {removal::read_only};
  return {removal::removed};
}

// The look that comes before a deletion, at `name` itself, its symbolic link not followed.
deletion look_at(const directory& dir, const std::string& name, struct stat& st) {
  return decide(fstatat(descriptor(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0, st);
}

deletion unlinked(const directory& dir, const std::string& name) {
  if (unlinkat(descriptor(dir), name.c_str(), 0) == 0) return {removal::removed};
  return {removal::failed, errno};
}

}  // namespace

std::optional<file_stamp> stamp_file(const directory& dir, const std::string& name) {
  struct stat st {};
  if (stat_plain_file_at(descriptor(dir), name.c_str(), st)) return stamp_of_status(st);
  // A file of another type, or none, is no plain file: its deletion is refused.
  if ((st.st_mode & S_IFMT) != 0 || errno == ENOENT || errno == ENOTDIR) return file_stamp{};
  return std::nullopt;
}

std::optional<std::string> name_on_disk(const directory& dir, const std::string& name) {
  struct stat st {};
  if (fstatat(descriptor(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
    return std::nullopt;
  }
  return name;
}

deletion remove(const directory& dir, const std::string& name) {
  struct stat st {};
  const deletion looked = look_at(dir, name, st);
  return looked.outcome == removal::removed ? unlinked(dir, name) : looked;
}

std::optional<present_removal> remove_present(const directory& dir, const std::string& name) {
  // One look, for whether it is there and whether it may go, as name_on_disk and remove take.
  struct stat st {};
  const deletion looked = look_at(dir, name, st);
  if (looked.outcome == removal::failed && looked.error == ENOENT) return std::nullopt;
  return present_removal{name, looked.outcome == removal::removed ? unlinked(dir, name) : looked};
}

deletion deletability_of(const directory& dir, const std::string& name) {
  struct stat st {};
  return look_at(dir, name, st);
}

deletion remove_unchanged(const directory& dir, const std::string& name,
                          const file_stamp& expected) {
  struct stat st {};
  const deletion looked = look_at(dir, name, st);
  if (looked.outcome != removal::removed) return looked;
  if (stamp_of_status(st) != expected) return {removal::changed};
  return unlinked(dir, name);
}

bool changed_since(const directory& dir, const std::string& name, const file_stamp& expected) {
  struct stat st {};
  return stat_plain_file_at(descriptor(dir), name.c_str(), st) && stamp_of_status(st) != expected;
}

}  // namespace platform
