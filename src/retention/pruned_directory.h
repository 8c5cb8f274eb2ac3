#pragma once

// The log directory as the pruning works in it: the few operations that it asks of the files there,
// so that its decisions can be carried out in the system's directory, in a dry run's, which
// deletes nothing, or in a test's own.

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "archive/readback.h"
#include "platform/directory.h"
#include "platform/file_deletion.h"

// What became of a file of a due day at its deletion, or what would in a dry run.
enum class fate {
  removed,         // deleted (a dry run's look: it would be)
  changed,         // kept: not the file read back, as it was then
  read_only,       // kept: its owner may not write it
  no_plain_file,   // kept: no plain file of its name was there to give back
  not_looked_at,   // kept: the inventory could not look at it before anything was archived
  not_given_back,  // kept: its month's archive does not give it back
  failed,          // kept: the system did not delete it, or could not look at it
};

// A file's fate, with the system's reason when the system did not delete it.
struct file_fate {
  fate what;
  int error = 0;  // fate::failed: the system's reason, an errno value
  // Implicit: a fate that needs no reason stands for itself.
  constexpr file_fate(fate what_, int error_ = 0) : what(what_), error(error_) {}
  bool operator==(const file_fate&) const = default;
};

struct pruned_directory {
  // The name of the file `name`, of any type, as it is on the disk; nothing when there is none
  // (platform::name_on_disk).
  std::function<std::optional<std::string>(const std::string& name)> name_on_disk;
  // Whether its month's archive gives the file back, read as it is now (archive/readback.h).
  std::function<readback(const std::string& name)> read_back;
  // Flushes the month's archive of the file to the disk, once a run (flush_archive): 0, or the
  // failure's errno value.
  std::function<int(const std::string& name)> flush_archive;
  // True when the file is a plain file that is not the one `stamp` stamps, as it was then
  // (platform::changed_since).
  std::function<bool(const std::string& name, const platform::file_stamp& stamp)> changed_since;
  // Deletes the plain file as it is at this, its last look (platform::remove).
  std::function<file_fate(const std::string& name)> remove;
  // As remove, for a file that need not be there: nothing when there is none, otherwise its name
  // on the disk and what became of it (platform::remove_present).
  std::function<std::optional<std::pair<std::string, file_fate>>(const std::string& name)>
      remove_present;
  // As remove, only while the file is still the one `stamp` stamps, as it was then, at the last
  // look; fate::changed, and the file left, when it is not (platform::remove_unchanged).
  std::function<file_fate(const std::string& name, const platform::file_stamp& stamp)>
      remove_unchanged;
};

// The log directory `logdir` as a run prunes it, its archives read back through `archives`.
pruned_directory system_directory(const platform::directory& logdir, archive_readback& archives);

// The same for a dry run: each deletion is only looked at as the system's looks at a file before
// it deletes it (platform::deletability_of), and nothing is deleted.
pruned_directory dry_run_directory(const platform::directory& logdir, archive_readback& archives);
