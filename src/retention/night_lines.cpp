#include "retention/night_lines.h"

#include <cstring>
#include <string>

#include "dos/text_attribute.h"
#include "report/line.h"
#include "report/stop.h"

namespace {

void say_kept(const night_lines& lines, const char* name, day_kept why, int error) {
  activity_log& log = lines.log;
  const char* const zipfile = zipfile_of(name);
  switch (why) {
    case day_kept::changed:
      report_line(log, dos::white, "Kept logfile %s: changed since it was archived\a\a\r\n", name);
      return;
    case day_kept::not_intact:
      report_line(log, dos::white, "Kept logfile %s: not intact in %s\a\a\r\n", name, zipfile);
      return;
    case day_kept::logon_list_not_intact:
      report_line(log, dos::white, "Kept logfile %s: logon list file not intact in %s\a\a\r\n",
                  name, zipfile);
      return;
    case day_kept::logon_list_changed:
      report_line(log, dos::white,
                  "Kept logfile %s: logon list file changed since it was archived\a\a\r\n", name);
      return;
    case day_kept::cannot_flush:
      report_line(log, dos::white, "Kept logfile %s: cannot flush %s: %s\a\a\r\n", name, zipfile,
                  std::strerror(error));
      return;
  }
}

void say_day_log(const night_lines& lines, const char* name, fate what) {
  activity_log& log = lines.log;
  if (lines.settings.mode & mode_dry_run) {
    if (what == fate::removed) {
      report_line(log, dos::white, "Would remove logfile %s\r\n", name);
    } else if (what == fate::read_only) {
      report_line(log, dos::white, "Would not remove logfile %s: it is read-only\a\a\r\n", name);
    } else {
      report_line(log, dos::white, "Would not remove logfile %s: it cannot be deleted\a\a\r\n",
                  name);
    }
  } else if (what == fate::removed) {
    report_line(log, dos::white, "Removed logfile %s\r\n", name);
  } else if (what == fate::changed) {
    say_kept(lines, name, day_kept::changed, 0);
  } else {
    report_line(log, dos::white, "Error removing logfile %s\a\a\r\n", name);
  }
}

// The logon list file `lol` is shown as the day log's name with the logon list file's extension
// put over its own, as the board's own tools show it.
void say_logon_list(const night_lines& lines, const char* name, const std::string& lol, fate what) {
  activity_log& log = lines.log;
  const char* const extension = lol.c_str() + lol.size() - 3;
  if (lines.settings.mode & mode_dry_run) {
    if (what == fate::removed) {
      report_line(log, dos::white, "Would remove logon list file %s\b\b\b%s\r\n", name, extension);
    } else if (what == fate::read_only) {
      report_line(log, dos::white,
                  "Would not remove logon list file %s\b\b\b%s: it is read-only\a\a\r\n", name,
                  extension);
    } else {
      report_line(log, dos::white,
                  "Would not remove logon list file %s\b\b\b%s: it cannot be deleted\a\a\r\n", name,
                  extension);
    }
  } else if (what == fate::removed) {
    report_line(log, dos::white, "Removed logon list file %s\b\b\b%s\r\n", name, extension);
  } else {
    // One that changed since it was read back is kept like one that cannot be deleted.
    report_line(log, dos::white, "Error removing logon list file %s\b\b\b%s\a\a\r\n", name,
                extension);
  }
}

void say_dry_run_summary(const night_lines& lines, std::size_t removed, std::size_t kept) {
  activity_log& log = lines.log;
  if (removed == 0) {
    report_line(log, dos::light_green, "\r\nWould remove 0 days of logs; keep %zu\r\n", kept);
    return;
  }
  report_line(log, dos::light_green, "\r\nWould remove %zu day(s) of logs; keep %zu\r\n", removed,
              kept);
  // The archives are not updated, so what they will give back cannot be known.
  if (lines.settings.mode & mode_zip) {
    report_line(log, dos::light_green, "Each one goes only once its archive gives it back\r\n");
  }
}

}  // namespace

void say_archived(const night_lines& lines, const month& month) {
  if (lines.settings.mode & mode_dry_run) {
    report_line(lines.log, dos::white, "Would add/update %s zipfile\r\n", month.zipfile);
  } else {
    report_line(lines.log, dos::white, "Added/Updated %s zipfile\r\n", month.zipfile);
  }
}

void say_archiver_missing(const night_lines& lines) {
  report_line(lines.log, dos::white, "pkzip not found on PATH or beside tevrask\a\a\r\n");
}

void say_archiver_failed(const night_lines& lines, const month& month,
                         const platform::command_result& archived) {
  switch (archived.status) {
    case platform::command_status::not_found:
      say_archiver_missing(lines);
      break;
    case platform::command_status::not_started:
      report_line(lines.log, dos::white, "pkzip could not be run: %s\a\a\r\n",
                  archived.reason.c_str());
      break;
    case platform::command_status::succeeded:
    case platform::command_status::failed:
      break;
  }
  stop(lines.log, stop_channel::report, "Error updating %s zipfile\a\a\r\n", month.zipfile);
}

void say_day(const night_lines& lines, const char* name, const day_outcome& outcome) {
  if (outcome.kept) {
    say_kept(lines, name, *outcome.kept, outcome.flush_error);
    return;
  }
  say_day_log(lines, name, outcome.day_log);
  if (outcome.logon_list) {
    say_logon_list(lines, name, *outcome.logon_list, outcome.logon_list_file);
  }
}

void say_summary(const night_lines& lines, std::size_t found, std::size_t removed) {
  activity_log& log = lines.log;
  const std::size_t kept = found - removed;
  if (lines.settings.mode & mode_dry_run) {
    say_dry_run_summary(lines, removed, kept);
    return;
  }
  if (removed == 0) {
    report_line(log, dos::light_green, "\r\nRemoved 0 days of logs; kept %zu\r\n", kept);
  } else {
    report_line(log, dos::light_green, "\r\nRemoved %zu day(s) of logs; kept %zu\r\n", removed,
                kept);
  }
  log_line(log, "\n");  // the blank line that ends the run's block
}
