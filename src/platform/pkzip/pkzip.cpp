// pkzip: adds the files that match DOS wildcard patterns to a ZIP archive, for tevrask's monthly
// archives: "pkzip -ex logs/JANLOG.ZIP logs/01*.*".

#include <cstdio>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "platform/dir_search.h"
#include "platform/pkzip/options.h"
#include "platform/pkzip/update.h"

namespace {

// Every plain file that a pattern ("logs/01*.*") matches, by entry name; a later pattern's file
// of the same name wins. Each pattern's directory is opened once and stays open.
std::vector<member_file> find_members(const std::vector<std::string>& patterns) {
  std::map<std::string, int> directories;
  for (const std::string& pattern : patterns) {
    const auto slash = pattern.rfind('/');
    const int directory = platform::open_directory(pattern.substr(0, slash + 1));
    platform::ffblk ffblk;
    for (bool found = platform::findfirst(directory, pattern.substr(slash + 1), ffblk); found;
         found = platform::findnext(ffblk)) {
      directories[ffblk.ff_name] = directory;
    }
  }
  std::vector<member_file> members;
  members.reserve(directories.size());
  for (const auto& [name, directory] : directories) members.push_back({name, directory});
  return members;
}

}  // namespace

int main(int argc, char** argv) {
  pkzip_options options;
  const std::string error = read_pkzip_options(argc, argv, options);
  if (!error.empty()) {
    std::fprintf(stderr, "pkzip: %s\n%s", error.c_str(), pkzip_usage);
    return 1;
  }
  const std::vector<member_file> members = find_members(options.patterns);
  if (members.empty()) {
    std::string patterns;
    for (const std::string& pattern : options.patterns) patterns += " " + pattern;
    std::fprintf(stderr, "pkzip: no file matches%s\n", patterns.c_str());
    return 1;
  }
  try {
    return update_archive(options.archive, members, options.level) ? 0 : 1;
  } catch (const std::bad_alloc&) {
    // The files are compressed in memory; the archive is as it was.
    std::fprintf(stderr, "pkzip: %s: not enough memory\n", options.archive.c_str());
    return 1;
  }
}
