#include "retention/prune.h"

#include <cstring>
#include <optional>
#include <string>

#include "archive/months.h"
#include "archive/readback.h"
#include "dos/text_attribute.h"
#include "platform/file_deletion.h"
#include "report/line.h"

namespace {

// The logon list file is the day log's name with its last letter (the G of LOG) made an L of the
// same case: 010126.LOG -> 010126.LOL, 010126.log -> 010126.lol.
std::string logon_list_name(std::string name) {
  char& last = name.back();
  last = last >= 'a' && last <= 'z' ? 'l' : 'L';
  return name;
}

platform::removal removal_of(bool removed) {
  return removed ? platform::removal::removed : platform::removal::failed;
}

// Reports what became of the day log.
void report_day_log(platform::removal removal, const char* name, activity_log& log) {
  switch (removal) {
    case platform::removal::removed:
      report_line(log, dos::white, "Removed logfile %s\r\n", name);
      return;
    case platform::removal::failed:
      report_line(log, dos::white, "Error removing logfile %s\a\a\r\n", name);
      return;
    case platform::removal::changed:
      report_line(log, dos::white, "Kept logfile %s: changed since it was archived\a\a\r\n", name);
      return;
  }
}

// The logon list file of the day log `name`, by its name on the disk; nothing when there is none.
std::optional<std::string> logon_list_of(const platform::directory& logdir, const char* name) {
  return platform::name_on_disk(logdir, logon_list_name(name));
}

// Reports the logon list file `lol` of the day log `name` as the day log's name with the logon list
// file's extension put over its own, as the board's own tools show it. One that changed since it
// was read back is kept like one that cannot be deleted. True when it was deleted.
bool report_logon_list(platform::removal removal, const char* name, const std::string& lol,
                       activity_log& log) {
  const char* const extension = lol.c_str() + lol.size() - 3;
  if (removal == platform::removal::removed) {
    report_line(log, dos::white, "Removed logon list file %s\b\b\b%s\r\n", name, extension);
    return true;
  }
  report_line(log, dos::white, "Error removing logon list file %s\b\b\b%s\a\a\r\n", name,
              extension);
  return false;
}

// What became of a due day's files.
struct day_deletion {
  bool day_log = false;     // deleted
  bool everything = false;  // the day log deleted, and its logon list file when option D asks
};

day_deletion deletion_of(platform::removal day_log, bool logon_list_gone) {
  const bool day_log_gone = day_log == platform::removal::removed;
  return {day_log_gone, day_log_gone && logon_list_gone};
}

// Deletes the day log `name`, and under option D its logon list file, and reports both. Without
// option Z.
day_deletion prune_day_log(const char* name, const run_settings& settings,
                           const platform::directory& logdir, activity_log& log) {
  const platform::removal removal = removal_of(platform::remove(logdir, name));
  report_day_log(removal, name, log);
  bool lol_gone = true;
  if (settings.mode & mode_delete_lol) {
    // A day on which nobody logged on has no logon list file.
    if (const auto lol = platform::remove_present(logdir, logon_list_name(name))) {
      lol_gone = report_logon_list(removal_of(lol->removed), name, lol->name, log);
    }
  }
  return deletion_of(removal, lol_gone);
}

// Deletes the file `name` only when its archive gave it back and it is still the file read, as it
// was read.
platform::removal remove_given_back(const platform::directory& logdir, const std::string& name,
                                    const readback& back) {
  if (back.verdict != given_back::intact) return platform::removal::failed;
  return platform::remove_unchanged(logdir, name, *back.stamp);
}

// Deletes the files of the due day log `name` that its month's archive gave back, under option Z:
// the day log, of the read-back `day`, and under option D its logon list file `lol`, of the
// read-back `lol_back`; and reports them. The archive is flushed to the disk first. The day log is
// looked at before its logon list file goes, so that a changed one keeps it, and deleted after it,
// so that a cut in between leaves the day log, which a later night deletes.
day_deletion prune_given_back(const char* name, const readback& day,
                              const std::optional<std::string>& lol, const readback& lol_back,
                              archive_readback& archives, activity_log& log) {
  const bool day_given_back = day.verdict == given_back::intact;
  if (day_given_back || lol_back.verdict == given_back::intact) {
    if (const int error = flush_archive(archives, name)) {
      report_line(log, dos::white, "Kept logfile %s: cannot flush %s: %s\a\a\r\n", name,
                  zipfile_of(name), std::strerror(error));
      return {};
    }
  }
  if (day_given_back && lol && platform::changed_since(archives.logdir, name, *day.stamp)) {
    report_day_log(platform::removal::changed, name, log);
    return {};
  }
  // One that is no plain file now, or that the inventory could not look at, stays.
  const platform::removal lol_removal =
      lol ? remove_given_back(archives.logdir, *lol, lol_back) : platform::removal::removed;
  if (day_given_back && lol_removal == platform::removal::changed) {
    report_line(log, dos::white,
                "Kept logfile %s: logon list file changed since it was archived\a\a\r\n", name);
    return {};
  }
  const platform::removal removal = remove_given_back(archives.logdir, name, day);
  report_day_log(removal, name, log);
  const bool lol_gone = !lol || report_logon_list(lol_removal, name, *lol, log);
  return deletion_of(removal, lol_gone);
}

// As prune_day_log, under option Z: a file goes only when its month's archive, read back, gives
// back exactly its bytes, and only while it is the very file read back, as it was then; the day
// log only as the inventory saw it before anything was archived, so that it is the copy the
// archiver read. Under option D both files are read back before either is deleted: when the day
// log is given back and its logon list file is not, both stay.
day_deletion prune_archived_day_log(const char* name, const platform::file_stamp* archived,
                                    const run_settings& settings, archive_readback& archives,
                                    activity_log& log) {
  const char* const zipfile = zipfile_of(name);
  // A day log that the inventory could not look at cannot be shown to be the one archived.
  const readback day = archived ? read_back(archives, name) : readback{given_back::no_file, {}};
  if (day.stamp && *day.stamp != *archived) {
    report_day_log(platform::removal::changed, name, log);
    return {};
  }
  if (day.verdict == given_back::not_intact) {
    report_line(log, dos::white, "Kept logfile %s: not intact in %s\a\a\r\n", name, zipfile);
    return {};
  }
  const std::optional<std::string> lol =
      settings.mode & mode_delete_lol ? logon_list_of(archives.logdir, name) : std::nullopt;
  const readback lol_back = lol ? read_back(archives, *lol) : readback{given_back::no_file, {}};
  if (day.verdict == given_back::intact && lol_back.verdict == given_back::not_intact) {
    report_line(log, dos::white, "Kept logfile %s: logon list file not intact in %s\a\a\r\n", name,
                zipfile);
    return {};
  }
  return prune_given_back(name, day, lol, lol_back, archives, log);
}

}  // namespace

pruning prune(const name_table& table, const run_settings& settings,
              const platform::directory& logdir, activity_log& log) {
  pruning pruned;
  if (table.size() <= settings.no_days_logs) return pruned;
  archive_readback archives{logdir, {}};
  for (std::size_t delete_logs = 0; delete_logs < table.size() - settings.no_days_logs;
       ++delete_logs) {
    const char* name = table.name(delete_logs);
    // A day log's lines, its own and its logon list file's, go out together.
    const held_lines held(log);
    const day_deletion deleted =
        settings.mode & mode_zip
            ? prune_archived_day_log(name, table.entries[delete_logs].stamp.get(), settings,
                                     archives, log)
            : prune_day_log(name, settings, logdir, log);
    if (deleted.day_log) ++pruned.removed;
    if (!deleted.everything) ++pruned.incomplete;
  }
  return pruned;
}

void write_summary(std::size_t found, std::size_t removed, activity_log& log) {
  const std::size_t kept = found - removed;
  if (removed == 0) {
    report_line(log, dos::light_green, "\r\nRemoved 0 days of logs; kept %zu\r\n", kept);
  } else {
    report_line(log, dos::light_green, "\r\nRemoved %zu day(s) of logs; kept %zu\r\n", removed,
                kept);
  }
  log_line(log, "\n");  // the blank line that ends the run's block
}
