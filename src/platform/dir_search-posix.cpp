#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dos/wildcard.h"
#include "platform/dir_search.h"
#include "platform/directory-posix.h"

namespace platform {

struct dir_search {
  DIR* dir;
  std::string pattern;
};

template <>
void closer<dir_search>::operator()(dir_search* open) const {
  closedir(open->dir);
  delete open;
}

namespace {

bool is_plain_file(DIR* dir, const dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_REG;
  struct stat st {};
  return stat_plain_file_at(dirfd(dir), entry.d_name, st);
}

}  // namespace

search_result findfirst(const directory& directory, const std::string& pattern, ffblk& ff) {
  ff.search.reset();
  ff.ff_errno = 0;
  // A search of its own, at the start of the directory, whatever other searches of it do.
  const int fd = openat(descriptor(directory), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    ff.ff_errno = errno;
    return search_result::failed;
  }
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    ff.ff_errno = errno;
    close(fd);
    return search_result::failed;
  }
  ff.search.reset(new dir_search{dir, pattern});
  return findnext(ff);
}

search_result findnext(ffblk& ff) {
  if (!ff.search) return search_result::end;
  for (;;) {
    // readdir leaves errno alone at the end of the directory and sets it when a read fails; it
    // is cleared before each call, so that an error of an entry passed over (the look at a name
    // that has gone meanwhile) is never taken for one of the listing.
    errno = 0;
    const dirent* entry = readdir(ff.search->dir);
    if (entry == nullptr) {
      ff.ff_errno = errno;
      ff.search.reset();
      return ff.ff_errno == 0 ? search_result::end : search_result::failed;
    }
    if (entry->d_name[0] == '.' || !dos::matches_wildcard(ff.search->pattern, entry->d_name))
      continue;
    if (!is_plain_file(ff.search->dir, *entry)) continue;
    ff.ff_name = entry->d_name;
    return search_result::found;
  }
}

}  // namespace platform
