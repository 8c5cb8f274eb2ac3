#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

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

bool findfirst(const std::string& path, ffblk& ff) {
  ff.search.reset();
  const auto slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return false;
  ff.search.reset(new dir_search{dir, path.substr(slash + 1)});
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
