// pkzip: adds the files that match DOS wildcard patterns to a ZIP archive, for tevrask's monthly
// archives: "pkzip -ex logs/JANLOG.ZIP logs/01*.*".

#include <cstdlib>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkzip/members.h"
#include "pkzip/messages.h"
#include "pkzip/options.h"
#include "pkzip/update.h"
#include "platform/arguments.h"
#include "platform/file_identity.h"
#include "platform/path.h"
#include "platform/standard_streams.h"
#include "platform/time_zone.h"

namespace {

// The open directory of `path` ("logs/" of "logs/01*.*"), as open_directories opened it.
const platform::directory& directory_of(const directory_map& directories, std::string_view path) {
  return directories.at(std::string(platform::split_path(path).directory));
}

// Every directory pkzip works in, by its path as given, each opened once. One that cannot be opened
// stops pkzip before it writes anything; so does, when tevrask has said which log directory it
// opened, one that is not that one (a path made to name another directory meanwhile).
directory_map open_directories(const pkzip_options& options) {
  std::optional<platform::file_identity> log_directory;
  if (const char* value = std::getenv(platform::log_directory_variable)) {
    log_directory = platform::read_identity(value);
    if (!log_directory) {
      stop(messages::bad_log_directory_variable, platform::log_directory_variable, value);
    }
  }
  directory_map directories;
  const std::string archive_directory(platform::split_path(options.archive).directory);
  std::vector<std::string> paths{archive_directory};
  for (const std::string& pattern : options.patterns) {
    paths.emplace_back(platform::split_path(pattern).directory);
  }
  for (const std::string& path : paths) {
    if (directories.contains(path)) continue;
    int error = 0;
    platform::directory dir = platform::open_directory(path, error);
    if (!dir) stop_unreadable_directory(options.archive, path, error);
    directories[path] = std::move(dir);
  }
  for (const auto& [path, dir] : directories) {
    if (log_directory && platform::directory_identity(dir) != log_directory) {
      stop(messages::not_the_log_directory, shown_directory(path).c_str());
    }
  }
  return directories;
}

// Stops pkzip, the usage text after its line, when the command line is not good.
void check_options(const options_read& read) {
  switch (read.fault) {
    case options_fault::none:
      return;
    case options_fault::unknown_option:
      say(messages::unknown_option, read.unknown_option);
      break;
    case options_fault::too_few_arguments:
      say(messages::too_few_arguments);
      break;
  }
  stop(messages::usage);
}

// What pkzip makes exit status 2 of: the archive was written with the files that could be read,
// and without those left out.
constexpr int members_left_out_status = 2;

// Reads the command line into `options` and updates the archive; the exit status.
int run(int argc, char** argv, pkzip_options& options) {
  // In UTF-8, as every name inside the program is.
  const std::vector<std::string> args = platform::arguments(argc, argv);
  std::vector<const char*> arg_pointers;
  arg_pointers.reserve(args.size());
  for (const std::string& arg : args) arg_pointers.push_back(arg.c_str());
  check_options(
      read_pkzip_options(static_cast<int>(arg_pointers.size()), arg_pointers.data(), options));
  const directory_map directories = open_directories(options);
  const std::vector<member_file> members =
      find_members(options.archive, options.patterns, directories);
  if (members.empty()) {
    std::string patterns;
    for (const std::string& pattern : options.patterns) patterns += " " + pattern;
    stop(messages::no_file_matches, patterns.c_str());
  }
  const archive_place place{options.archive, directory_of(directories, options.archive)};
  // The update says its own failures, and returns so that its copy, scratch file and lock go
  // with their handles before pkzip ends.
  switch (update_archive(place, members, options.level)) {
    case update_result::complete:
      return 0;
    case update_result::members_left_out:
      return members_left_out_status;
    case update_result::failed:
      break;
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A standard stream still closed would be taken by the next file opened, which would get what
  // is said there: the program ends at once, having touched nothing and said nothing.
  if (!platform::set_up_standard_streams()) return 1;
  platform::read_time_zone_once();
  pkzip_options options;
  try {
    return run(argc, argv, options);
  } catch (const std::bad_alloc&) {
    // Wherever memory ran out, what was made on the way went with its handles as the exception
    // left them: the archive is as it was, and no copy or scratch file stays. The archive is named
    // once the command line has been read.
    if (options.archive.empty()) stop(messages::out_of_memory_at_start);
    stop(messages::out_of_memory, options.archive.c_str());
  }
}
