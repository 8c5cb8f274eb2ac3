#include "pkzip/members.h"

#include <cstddef>
#include <string_view>
#include <unordered_map>

#include "dos/wildcard.h"
#include "pkzip/messages.h"
#include "platform/dir_search.h"
#include "platform/path.h"

namespace {

// The patterns of one directory, each by its place on the command line: those without a "*" by
// their key, the others to be matched.
struct directory_patterns {
  std::unordered_multimap<std::string, std::size_t> by_key;
  std::vector<std::size_t> wildcards;
};

// A member found, with the place of the last pattern that matched it.
struct found_member {
  std::size_t pattern;
  member_file file;
};

// Reads `dir` once and records each file that its patterns match, marking each pattern that
// matched one. Returns 0, or the system's error code (an errno value) of a read that failed.
int find_in(const platform::directory& dir, std::string_view directory,
            const directory_patterns& wanted, const std::vector<std::string_view>& names,
            std::vector<bool>& matched, std::map<std::string, found_member>& found) {
  platform::ffblk ffblk;
  platform::search_result searched = platform::findfirst(dir, "*.*", ffblk);
  for (; searched == platform::search_result::found; searched = platform::findnext(ffblk)) {
    std::size_t last = 0;
    bool any = false;
    const auto match = [&](std::size_t pattern) {
      matched[pattern] = true;
      last = any ? std::max(last, pattern) : pattern;
      any = true;
    };
    const auto [first, end] = wanted.by_key.equal_range(dos::wildcard_key(ffblk.ff_name));
    for (auto at = first; at != end; ++at) match(at->second);
    for (const std::size_t pattern : wanted.wildcards) {
      if (dos::matches_wildcard(names[pattern], ffblk.ff_name)) match(pattern);
    }
    if (!any) continue;
    const auto known = found.find(ffblk.ff_name);
    if (known != found.end() && known->second.pattern > last) continue;
    found.insert_or_assign(
        ffblk.ff_name,
        found_member{last, {ffblk.ff_name, platform::join_path(directory, ffblk.ff_name), &dir}});
  }
  return searched == platform::search_result::failed ? ffblk.ff_errno : 0;
}

}  // namespace

std::vector<member_file> find_members(const std::string& archive,
                                      const std::vector<std::string>& patterns,
                                      const directory_map& directories) {
  std::map<std::string, directory_patterns> by_directory;
  std::vector<std::string_view> names;
  names.reserve(patterns.size());
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    const platform::path_parts parts = platform::split_path(patterns[i]);
    names.push_back(parts.name);
    directory_patterns& wanted = by_directory[std::string(parts.directory)];
    if (dos::has_wildcard(parts.name)) {
      wanted.wildcards.push_back(i);
    } else {
      wanted.by_key.emplace(dos::wildcard_key(parts.name), i);
    }
  }
  std::vector<bool> matched(patterns.size(), false);
  std::map<std::string, found_member> found;
  for (const auto& [directory, wanted] : by_directory) {
    const int error = find_in(directories.at(directory), directory, wanted, names, matched, found);
    if (error != 0) stop_unreadable_directory(archive, directory, error);
  }
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    if (!matched[i]) say(messages::name_not_matched, patterns[i].c_str());
  }
  std::vector<member_file> members;
  members.reserve(found.size());
  for (auto& [name, member] : found) members.push_back(std::move(member.file));
  return members;
}
