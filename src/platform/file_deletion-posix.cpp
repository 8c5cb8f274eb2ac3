#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_deletion.h"

namespace platform {

bool remove(int directory, const std::string& name) {
  struct stat st {};
  if (fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0) return false;
  return unlinkat(directory, name.c_str(), 0) == 0;
}

}  // namespace platform
