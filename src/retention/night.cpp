#include "retention/night.h"

#include <string>

#include "archive/readback.h"
#include "archive/ziplogs.h"
#include "report/line.h"
#include "report/lines.h"
#include "report/status_line.h"
#include "retention/plan.h"
#include "retention/pruned_directory.h"

namespace {

// A dry run's archiving: each month that has files said, and the archiver looked for as a run
// would look for it, never started.
void say_months_to_archive(const platform::directory& logdir, const night_lines& lines) {
  bool looked_for_archiver = false;
  for (const month& month : month_table) {
    if (!month_has_files(month, lines.settings, logdir, lines.log)) continue;
    if (!looked_for_archiver && !platform::program_found("pkzip")) say_archiver_missing(lines);
    looked_for_archiver = true;
    say_archived(lines, month);
  }
}

}  // namespace

month_set update_monthly_archives(const platform::directory& logdir, const night_lines& lines) {
  month_set not_updated;
  if (lines.settings.mode & mode_dry_run) {
    say_months_to_archive(logdir, lines);
    return not_updated;
  }
  // An archiver that could not be found or started is not looked for again: it would fail the
  // same way for each month, and its reason is said once.
  bool archiver_unstartable = false;
  for (std::size_t i = 0; i < month_table.size(); ++i) {
    const month& month = month_table[i];
    show_status(lines::zipping_logfiles);
    if (!month_has_files(month, lines.settings, logdir, lines.log)) {
      erase_status();
      continue;
    }
    if (archiver_unstartable) {
      not_updated.set(i);
      say_not_updated(lines, month);
      continue;
    }
    const platform::command_result archived =
        archive_month(month, lines.settings, logdir, lines.log);
    if (archived.status == platform::command_status::succeeded) {
      say_archived(lines, month);
      continue;
    }
    not_updated.set(i);
    say_archiver_failed(lines, month, archived);
    archiver_unstartable = archived.status == platform::command_status::not_found ||
                           archived.status == platform::command_status::not_started;
  }
  return not_updated;
}

pruning prune(const name_table& table, const platform::directory& logdir,
              const month_set& not_updated, const night_lines& lines) {
  pruning pruned;
  const run_settings& settings = lines.settings;
  if (table.size() <= settings.no_days_logs) return pruned;
  archive_readback archives{logdir, {}};
  pruned_directory directory = settings.mode & mode_dry_run ? dry_run_directory(logdir, archives)
                                                            : system_directory(logdir, archives);
  for (std::size_t i = 0; i < table.size() - settings.no_days_logs; ++i) {
    const std::string name = table.name(i);
    // A day's lines, its day log's and its logon list file's, go out together.
    const held_lines held(lines.log);
    const day_plan plan = plan_day(name, table.entries[i].stamp.get(), settings, not_updated,
                                   directory, table.logon_list_in_other_case(i));
    const day_outcome outcome = carry_out(name, plan, directory);
    say_day(lines, name.c_str(), outcome);
    const bool day_log_gone = !outcome.kept && outcome.day_log.what == fate::removed;
    if (day_log_gone) ++pruned.removed;
    if (!day_log_gone || (outcome.logon_list && outcome.logon_list_file.what != fate::removed)) {
      ++pruned.incomplete;
    }
  }
  return pruned;
}
