#include "retention/prune.h"

#include <string>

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

void remove_logon_list(const platform::directory& logdir, const char* name, activity_log& log) {
  if (platform::remove(logdir, logon_list_name(name))) {
    report_line(log, dos::white, "Removed logon list file %s\b\b\bLOL\r\n", name);
  } else {
    report_line(log, dos::white, "Error removing logon list file %s\b\b\bLOL\a\a\r\n", name);
  }
}

// Under option Z a day log goes only as it was archived: a change since the inventory's look at
// it, before the archiver read it, may be in no archive.
platform::removal remove_day_log(const name_table& table, std::size_t i,
                                 const run_settings& settings, const platform::directory& logdir) {
  const std::string name = table.name(i);
  if (settings.mode & mode_zip) return platform::remove_unchanged(logdir, name, table.stamps[i]);
  return platform::remove(logdir, name) ? platform::removal::removed : platform::removal::failed;
}

// Deletes the day log `i` of `table`, and under option D its logon list file, and reports both;
// true when the day log was deleted.
bool prune_day_log(const name_table& table, std::size_t i, const run_settings& settings,
                   const platform::directory& logdir, activity_log& log) {
  const char* name = table.name(i);
  const platform::removal removal = remove_day_log(table, i, settings, logdir);
  switch (removal) {
    case platform::removal::removed:
      report_line(log, dos::white, "Removed logfile %s\r\n", name);
      break;
    case platform::removal::failed:
      report_line(log, dos::white, "Error removing logfile %s\a\a\r\n", name);
      break;
    case platform::removal::changed:
      // Its logon list file stays with it, for the night that archives and deletes both.
      report_line(log, dos::white, "Kept logfile %s: changed since it was archived\a\a\r\n", name);
      return false;
  }
  if (settings.mode & mode_delete_lol) remove_logon_list(logdir, name, log);
  return removal == platform::removal::removed;
}

}  // namespace

std::size_t prune(const name_table& table, const run_settings& settings,
                  const platform::directory& logdir, activity_log& log) {
  if (table.size() <= settings.no_days_logs) return 0;
  std::size_t removed = 0;
  for (std::size_t delete_logs = 0; delete_logs < table.size() - settings.no_days_logs;
       ++delete_logs) {
    // A day log's lines, its own and its logon list file's, go out together.
    hold_lines();
    if (prune_day_log(table, delete_logs, settings, logdir, log)) ++removed;
    release_lines(log);
  }
  return removed;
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
  close_activity_log(log);
}
