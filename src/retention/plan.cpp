#include "retention/plan.h"

namespace {

day_plan kept(day_kept why) { return {.kept = why}; }

// A file that its month's archive gave back goes only as it was read back; any other stays.
file_plan given_back_plan(const readback& back) {
  switch (back.verdict) {
    case given_back::intact:
      return {std::nullopt, back.stamp};
    case given_back::not_intact:
      return {fate::not_given_back, std::nullopt};
    case given_back::no_file:
      break;
  }
  return {fate::no_plain_file, std::nullopt};
}

// Under option Z a file goes only when its month's archive, read back, gives back exactly its
// bytes, and only while it is the very file read back, as it was then; the day log only as the
// inventory saw it before anything was archived, so that it is the copy the archiver read. Under
// option D both files are read back before either is deleted: when the day log is given back and
// its logon list file is not, both stay.
day_plan plan_archived(const std::string& name, const platform::file_stamp* inventory_stamp,
                       const run_settings& settings, pruned_directory& directory,
                       const std::string& logon_list) {
  // A day log that the inventory could not look at cannot be shown to be the one archived.
  const readback day =
      inventory_stamp ? directory.read_back(name) : readback{given_back::no_file, {}};
  if (day.stamp && *day.stamp != *inventory_stamp) return kept(day_kept::changed);
  if (day.verdict == given_back::not_intact) return kept(day_kept::not_intact);
  day_plan plan;
  plan.day_log = inventory_stamp ? given_back_plan(day) : file_plan{fate::not_looked_at};
  const std::optional<std::string> lol =
      settings.mode & mode_delete_lol ? directory.name_on_disk(logon_list) : std::nullopt;
  const readback lol_back = lol ? directory.read_back(*lol) : readback{given_back::no_file, {}};
  const bool day_given_back = day.verdict == given_back::intact;
  if (day_given_back && lol_back.verdict == given_back::not_intact) {
    return kept(day_kept::logon_list_not_intact);
  }
  plan.flush = day_given_back || lol_back.verdict == given_back::intact;
  if (lol) {
    plan.order = deletion_order::logon_list_first;
    plan.logon_list = *lol;
    plan.logon_list_file = given_back_plan(lol_back);
  }
  return plan;
}

file_fate carry_out_file(const std::string& name, const file_plan& plan,
                         pruned_directory& directory) {
  if (plan.kept) return *plan.kept;
  return plan.unchanged ? directory.remove_unchanged(name, *plan.unchanged)
                        : directory.remove(name);
}

day_outcome kept_whole(day_kept why, int error = 0) { return {.kept = why, .flush_error = error}; }

// The steps of deletion_order::logon_list_first, after the flush. A day log that changed since its
// read-back keeps its logon list file; one whose logon list file changed is kept with it.
day_outcome logon_list_first(const std::string& name, const day_plan& plan,
                             pruned_directory& directory) {
  const std::optional<platform::file_stamp>& day_stamp = plan.day_log.unchanged;
  if (day_stamp && directory.changed_since(name, *day_stamp)) return kept_whole(day_kept::changed);
  const file_fate lol = carry_out_file(plan.logon_list, plan.logon_list_file, directory);
  if (day_stamp && lol.what == fate::changed) return kept_whole(day_kept::logon_list_changed);
  return {.day_log = carry_out_file(name, plan.day_log, directory),
          .logon_list = plan.logon_list,
          .logon_list_file = lol};
}

}  // namespace

std::string logon_list_name(std::string name) {
  char& last = name.back();
  last = last >= 'a' && last <= 'z' ? 'l' : 'L';
  return name;
}

day_plan plan_day(const std::string& name, const platform::file_stamp* inventory_stamp,
                  const run_settings& settings, pruned_directory& directory,
                  const std::string* other_case) {
  const std::string logon_list = other_case ? *other_case : logon_list_name(name);
  if (reads_back(settings)) {
    return plan_archived(name, inventory_stamp, settings, directory, logon_list);
  }
  day_plan plan;
  if (settings.mode & mode_delete_lol) {
    plan.order = deletion_order::day_log_first;
    plan.logon_list = logon_list;
  }
  return plan;
}

day_outcome carry_out(const std::string& name, const day_plan& plan, pruned_directory& directory) {
  if (plan.kept) return kept_whole(*plan.kept);
  if (plan.flush) {
    if (const int error = directory.flush_archive(name)) {
      return kept_whole(day_kept::cannot_flush, error);
    }
  }
  switch (plan.order) {
    case deletion_order::logon_list_first:
      return logon_list_first(name, plan, directory);
    case deletion_order::day_log_first: {
      day_outcome outcome{.day_log = carry_out_file(name, plan.day_log, directory)};
      // A day on which nobody logged on has no logon list file.
      if (auto lol = directory.remove_present(plan.logon_list)) {
        outcome.logon_list = std::move(lol->first);
        outcome.logon_list_file = lol->second;
      }
      return outcome;
    }
    case deletion_order::day_log_alone:
      break;
  }
  return {.day_log = carry_out_file(name, plan.day_log, directory)};
}
