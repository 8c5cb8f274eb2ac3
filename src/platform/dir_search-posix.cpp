#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dir_search.h"
#include "platform/wildcard.h"

namespace platform {

struct dir_search {
  DIR* dir;
  std::string pattern;
};

void dir_search_closer::operator()(dir_search* search) const {
  closedir(search->dir);
  delete search;
}

namespace {

bool is_plain_file(DIR* dir, const dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_REG;
  struct stat st {};
  return fstatat(dirfd(dir), entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

int open_directory(const std::string& path) {
  return ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool findfirst(int directory, const std::string& pattern, ffblk& ff) {
  ff.search.reset();
  if (directory < 0) return false;
  // A search of its own, at the start of the directory, whatever other searches of it do.
  const int fd = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return false;
  }
  ff.search.reset(new dir_search{dir, pattern});
  return findnext(ff);
}

bool findnext(ffblk& ff) {
  if (!ff.search) return false;
  while (const dirent* entry = readdir(ff.search->dir)) {
    if (entry->d_name[0] == '.' || !matches_wildcard(ff.search->pattern, entry->d_name)) continue;
    if (!is_plain_file(ff.search->dir, *entry)) continue;
    ff.ff_name = entry->d_name;
    return true;
  }
  // The end of the directory and a failing read both end the search.
  ff.search.reset();
  return false;
}

}  // namespace platform
