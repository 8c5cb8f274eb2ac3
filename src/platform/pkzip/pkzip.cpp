// pkzip: adds the files that match DOS wildcard patterns to a ZIP archive, for tevrask's monthly
// archives: "pkzip -ex logs/JANLOG.ZIP logs/01*.*".

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/dir_search.h"
#include "platform/pkzip/options.h"
#include "platform/pkzip/update.h"

namespace {

// Every plain file that a pattern matches, by entry name; a later pattern's file of the same
// name wins.
std::vector<member_file> find_members(const std::vector<std::string>& patterns) {
  std::map<std::string, std::string> paths;
  for (const std::string& pattern : patterns) {
    const std::string directory = pattern.substr(0, pattern.rfind('/') + 1);
    platform::ffblk ffblk;
    for (bool found = platform::findfirst(pattern, ffblk); found;
         found = platform::findnext(ffblk)) {
      paths[ffblk.ff_name] = directory + ffblk.ff_name;
    }
  }
  std::vector<member_file> members;
  for (auto& [name, path] : paths) members.push_back({name, std::move(path)});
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
  return update_archive(options.archive, members, options.level) ? 0 : 1;
}
