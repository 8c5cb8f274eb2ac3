/*
 * Turns the outcomes of the night's steps into lines for the console and the activity log: each
 * function picks a wording from report/lines.h and passes it to report_line with the log of
 * night_lines. The mode bits in the settings decide between what a run did and what a dry run
 * would do. A day takes one of two paths through say_day: a day kept whole gets a single line with
 * its reason, any other a line for the day log and, when there was one, a second for the logon
 * list file. Nothing is decided or deleted here, and no state is held between calls.
 */
#include "retention/night_lines.h"

#include <cstring>
#include <string>

#include "report/line.h"
#include "report/lines.h"

namespace {

// Fourteen reasons, each returning from its own case; without a default, a compiler that warns
// about unhandled enumerators points here when day_kept grows. `detail` is used by six of them:
// the reason in words for cannot_flush, the two unreadable files and archive_unreadable, the
// entry's name for encrypted and unknown_method.
void say_kept(const night_lines& lines, const char* name, day_kept why, const std::string& detail) {
  activity_log& log = lines.log;
  const char* const zipfile = zipfile_of(name);
  switch (why) {
    case day_kept::changed:
      report_line(log, lines::kept_changed, name);
      return;
    case day_kept::not_intact:
      report_line(log, lines::kept_not_intact, name, zipfile);
      return;
    case day_kept::logon_list_not_intact:
      report_line(log, lines::kept_logon_list_not_intact, name, zipfile);
      return;
    case day_kept::logon_list_changed:
      report_line(log, lines::kept_logon_list_changed, name);
      return;
    case day_kept::cannot_flush:
      report_line(log, lines::kept_unflushed, name, zipfile, detail.c_str());
      return;
    case day_kept::unreadable:
      report_line(log, lines::kept_unreadable, name, detail.c_str());
      return;
    case day_kept::logon_list_unreadable:
      report_line(log, lines::kept_logon_list_unreadable, name, detail.c_str());
      return;
    case day_kept::not_updated:
      report_line(log, lines::kept_not_updated, name, zipfile);
      return;
    case day_kept::no_entry:
      report_line(log, lines::kept_no_entry, name, zipfile);
      return;
    case day_kept::special_entry:
      report_line(log, lines::kept_special_entry, name, zipfile);
      return;
    case day_kept::other_name:
      report_line(log, lines::kept_other_name, name, zipfile);
      return;
    case day_kept::archive_unreadable:
      report_line(log, lines::kept_archive_unreadable, name, zipfile, detail.c_str());
      return;
    case day_kept::encrypted:
      report_line(log, lines::kept_encrypted, name, zipfile, detail.c_str());
      return;
    case day_kept::unknown_method:
      report_line(log, lines::kept_unknown_method, name, zipfile, detail.c_str());
      return;
  }
}

// Why a file that was to go was left, in its line: the system's reason, or the program's own.
const char* why_left(const file_fate& what) {
  // Only fate::failed comes with an error number of the system's, so it leaves the switch for
  // strerror. The callers deal with fate::removed before they ask.
  switch (what.what) {
    case fate::read_only:
      return lines::left_read_only;
    case fate::no_plain_file:
      return lines::left_not_plain_file;
    case fate::not_looked_at:
      return lines::left_not_looked_at;
    case fate::not_given_back:
      return lines::left_not_given_back;
    case fate::changed:
      return lines::left_changed;
    case fate::removed:
    case fate::failed:
      break;
  }
  // The text may be overwritten by a later strerror call, so callers pass it straight to
  // report_line and do not store it.
  return std::strerror(what.error);
}

void say_day_log(const night_lines& lines, const char* name, const file_fate& what) {
  activity_log& log = lines.log;
  if (lines.settings.mode & mode_dry_run) {
    if (what.what == fate::removed) {
      report_line(log, lines::would_remove_logfile, name);
    } else if (what.what == fate::read_only) {
      report_line(log, lines::would_keep_read_only_logfile, name);
    } else {
      report_line(log, lines::would_keep_undeletable_logfile, name);
    }
  } else if (what.what == fate::removed) {
    report_line(log, lines::removed_logfile, name);
  } else if (what.what == fate::changed) {
    // Reached when the day log changed after its logon list file had been dealt with: the outcome
    // is then not a day kept whole, yet the day log's line reads the same as for one.
    say_kept(lines, name, day_kept::changed, {});
  } else {
    report_line(log, lines::logfile_not_removed, name, why_left(what));
  }
}

// The logon list file `lol` is shown as the day log's name with the logon list file's extension
// put over its own, as the board's own tools show it.
void say_logon_list(const night_lines& lines, const char* name, const std::string& lol,
                    const file_fate& what) {
  activity_log& log = lines.log;
  // Points at the last three characters inside `lol`: 010126.LOL has ten, so the pointer starts at
  // offset 7 and reads LOL. The name must have at least three characters and outlive the
  // report_line calls below.
  const char* const extension = lol.c_str() + lol.size() - 3;
  if (lines.settings.mode & mode_dry_run) {
    if (what.what == fate::removed) {
      report_line(log, lines::would_remove_logon_list, name, extension);
    } else if (what.what == fate::read_only) {
      report_line(log, lines::would_keep_read_only_logon_list, name, extension);
    } else {
      report_line(log, lines::would_keep_undeletable_logon_list, name, extension);
    }
  } else if (what.what == fate::removed) {
    report_line(log, lines::removed_logon_list, name, extension);
  } else {
    // One that changed since it was read back is kept like one that cannot be deleted.
    report_line(log, lines::logon_list_not_removed, name, extension, why_left(what));
  }
}

void say_dry_run_summary(const night_lines& lines, std::size_t removed, std::size_t kept) {
  activity_log& log = lines.log;
  if (removed == 0) {
    report_line(log, lines::would_remove_no_days, kept);
    return;
  }
  report_line(log, lines::would_remove_days, removed, kept);
  // The archives are not updated, so what they will give back cannot be known.
  if (lines.settings.mode & mode_zip) {
    report_line(log, lines::each_goes_once_given_back);
  }
}

}  // namespace

// In a run this is called after the archiver has succeeded, in a dry run for a month that merely
// has files.
void say_archived(const night_lines& lines, const month& month) {
  if (lines.settings.mode & mode_dry_run) {
    report_line(lines.log, lines::zipfile_would_be_updated, month.zipfile);
  } else {
    report_line(lines.log, lines::zipfile_updated, month.zipfile);
  }
}

void say_archiver_missing(const night_lines& lines) {
  report_line(lines.log, lines::pkzip_not_found);
}

void say_not_updated(const night_lines& lines, const month& month) {
  report_line(lines.log, lines::zipfile_not_updated, month.zipfile);
}

// An archiver that ran and failed gets the not-updated line alone; one not found or not started
// gets its cause first, then that same line, so the month is named in each case.
void say_archiver_failed(const night_lines& lines, const month& month,
                         const platform::command_result& archived) {
  switch (archived.status) {
    case platform::command_status::not_found:
      say_archiver_missing(lines);
      break;
    case platform::command_status::not_started:
      report_line(lines.log, lines::pkzip_not_run, archived.reason.c_str());
      break;
    case platform::command_status::succeeded:
    case platform::command_status::failed:
      break;
  }
  say_not_updated(lines, month);
}

void say_day(const night_lines& lines, const char* name, const day_outcome& outcome) {
  // In a day kept whole the two file fates still hold their default, fate::removed. Going on to
  // them would announce deletions that did not happen.
  if (outcome.kept) {
    say_kept(lines, name, *outcome.kept, outcome.kept_detail);
    return;
  }
  say_day_log(lines, name, outcome.day_log);
  if (outcome.logon_list) {
    say_logon_list(lines, name, *outcome.logon_list, outcome.logon_list_file);
  }
}

void say_summary(const night_lines& lines, std::size_t found, std::size_t removed) {
  activity_log& log = lines.log;
  // Unsigned, so `removed` must not exceed `found`. With 10 found and 3 removed, 7 are kept: the
  // days not yet due together with the due ones whose day log stayed.
  const std::size_t kept = found - removed;
  if (lines.settings.mode & mode_dry_run) {
    // Returns before block_end, since a dry run has no block in the activity log to end.
    say_dry_run_summary(lines, removed, kept);
    return;
  }
  if (removed == 0) {
    report_line(log, lines::removed_no_days, kept);
  } else {
    report_line(log, lines::removed_days, removed, kept);
  }
  report_line(log, lines::block_end);
}
