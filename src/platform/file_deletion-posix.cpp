#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_deletion.h"

namespace platform {

namespace {

// The plain file `name`, as it is now; size -1 when there is none.
file_stamp look_at(int directory, const std::string& name, bool& writable) {
  struct stat st {};
  if (fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
    writable = false;
    return {};
  }
  writable = (st.st_mode & S_IWUSR) != 0;
  return {st.st_size, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec};
}

}  // namespace

file_stamp stamp_file(int directory, const std::string& name) {
  bool writable = false;
  return look_at(directory, name, writable);
}

bool remove(int directory, const std::string& name) {
  bool writable = false;
  look_at(directory, name, writable);
  return writable && unlinkat(directory, name.c_str(), 0) == 0;
}

removal remove_unchanged(int directory, const std::string& name, const file_stamp& expected) {
  bool writable = false;
  const file_stamp now = look_at(directory, name, writable);
  if (!writable) return removal::failed;
  if (now != expected) return removal::changed;
  return unlinkat(directory, name.c_str(), 0) == 0 ? removal::removed : removal::failed;
}

}  // namespace platform
