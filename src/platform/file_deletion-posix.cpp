#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_deletion.h"

namespace platform {

bool remove(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0) return false;
  return unlink(path.c_str()) == 0;
}

}  // namespace platform
