#pragma once

// A due day's pruning, decided, then carried out: what is to become of its day log and of its
// logon list file, and why, worked out from what the inventory and the read-back found; then those
// steps carried out in the log directory, each deletion after its last look there.

#include <optional>
#include <string>

#include "archive/months.h"
#include "platform/file_deletion.h"
#include "retention/pruned_directory.h"
#include "run_settings.h"

// Why a due day stays whole: none of its files is deleted.
enum class day_kept {
  changed,                // the day log is not the one the inventory saw before anything was
                          // archived, or not the one read back, as it was then
  not_intact,             // its month's archive does not give the day log back
  logon_list_not_intact,  // the archive gives the day log back, but not its logon list file
  logon_list_changed,     // the logon list file is not the one read back, as it was then
  cannot_flush,           // the archive cannot be flushed to the disk
  unreadable,             // the day log cannot be opened or read: the system's reason
  not_updated,            // its month's archiver run failed, and the archive does not give back
                          // the day log, or its logon list file
  no_entry,               // the archive holds no entry of the day log's name
  special_entry,          // the day log's entries are no plain file's
  other_name,             // the local header of the day log's entry names another file
  archive_unreadable,     // the archive cannot be read, for the system's or libzip's reason
  encrypted,              // the entry that would give back a file of the day is encrypted: its name
  unknown_method,         // that entry is in a compression method that cannot be read: its name
  logon_list_unreadable,  // the logon list file cannot be opened or read: the system's reason
};

// What is to be done with one file of a due day.
struct file_plan {
  std::optional<fate> kept{};  // not to be deleted, and why
  // To be deleted only while it is the file so stamped, as it was then; without one, as it is at
  // its last look.
  std::optional<platform::file_stamp> unchanged{};
};

// The order in which a due day's files go.
enum class deletion_order {
  day_log_alone,  // no logon list file is to be deleted
  // The day log, then its logon list file if there is one, each as it is at its last look
  // (without option Z).
  day_log_first,
  // The day log looked at, its logon list file deleted, then the day log, so that a cut in
  // between leaves the day log, which a later night deletes (option Z).
  logon_list_first,
};

// What is to be done with a due day's files.
struct day_plan {
  std::optional<day_kept> kept{};  // the whole day stays, and why: nothing is done
  std::string kept_detail{};       // the reason or the entry's name that `kept` names
  bool flush = false;  // the month's archive is flushed to the disk before anything goes
  deletion_order order = deletion_order::day_log_alone;
  file_plan day_log{};
  // The logon list file's name: as it is on the disk (logon_list_first), or the name it would
  // have (day_log_first).
  std::string logon_list{};
  file_plan logon_list_file{};  // logon_list_first
};

// Decides what is to become of the due day log `name`, whose stamp the inventory took as
// `inventory_stamp` (none when it took none), and of its logon list file under option D: the one
// of the name `other_case` when the inventory found it in another case (name_table's entry),
// otherwise the one of the name that the day log's case makes. Under option Z but for a dry run,
// the files are read back through `directory` first, the logon list file only when the day log
// may go; a file that its archive does not give back is kept as not updated when its month is one
// of `not_updated`.
day_plan plan_day(const std::string& name, const platform::file_stamp* inventory_stamp,
                  const run_settings& settings, const month_set& not_updated,
                  pruned_directory& directory, const std::string* other_case = nullptr);

// What became of a due day's files.
struct day_outcome {
  std::optional<day_kept> kept{};  // the whole day stayed, and why
  std::string kept_detail{};       // as the plan's; of day_kept::cannot_flush, the system's reason
  file_fate day_log = fate::removed;
  std::optional<std::string> logon_list{};  // by its name on the disk, when one was there for D
  file_fate logon_list_file = fate::removed;
};

// Carries out `plan` for the due day log `name` through `directory`, in its order.
day_outcome carry_out(const std::string& name, const day_plan& plan, pruned_directory& directory);

// The logon list file of the day log `name`: its name with its last letter (the G of LOG) made an
// L of the same case: 010126.LOG -> 010126.LOL, 010126.log -> 010126.lol.
std::string logon_list_name(std::string name);
