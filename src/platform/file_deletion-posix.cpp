#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/directory-posix.h"
#include "platform/file_deletion.h"

namespace platform {

namespace {

// Whether the file of the status `st` may be deleted: a plain file that its owner may write.
bool deletable(const struct stat& st) { return S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) != 0; }

// The plain file `name`, as it is now; size -1 when there is none.
file_stamp look_at(const directory& dir, const std::string& name, bool& writable) {
  struct stat st {};
  if (!stat_plain_file_at(descriptor(dir), name.c_str(), st)) {
    writable = false;
    return {};
  }
  writable = deletable(st);
  return stamp_of_status(st);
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

bool remove(const directory& dir, const std::string& name) {
  bool writable = false;
  look_at(dir, name, writable);
  return writable && unlinkat(descriptor(dir), name.c_str(), 0) == 0;
}

std::optional<present_removal> remove_present(const directory& dir, const std::string& name) {
  // One look, for whether it is there and whether it may go, as name_on_disk and remove take.
  struct stat st {};
  if (fstatat(descriptor(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return present_removal{name, false};
  }
  return present_removal{name, deletable(st) && unlinkat(descriptor(dir), name.c_str(), 0) == 0};
}

deletability deletability_of(const directory& dir, const std::string& name) {
  struct stat st {};
  if (fstatat(descriptor(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(st.st_mode)) {
    return deletability::refused;
  }
  return deletable(st) ? deletability::deletable : deletability::read_only;
}

removal remove_unchanged(const directory& dir, const std::string& name,
                         const file_stamp& expected) {
  bool writable = false;
  const file_stamp now = look_at(dir, name, writable);
  if (!writable) return removal::failed;
  if (now != expected) return removal::changed;
  return unlinkat(descriptor(dir), name.c_str(), 0) == 0 ? removal::removed : removal::failed;
}

bool changed_since(const directory& dir, const std::string& name, const file_stamp& expected) {
  struct stat st {};
  return stat_plain_file_at(descriptor(dir), name.c_str(), st) && stamp_of_status(st) != expected;
}

}  // namespace platform
