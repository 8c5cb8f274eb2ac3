#include "retention/plan.h"

#include <cstring>
#include <utility>

namespace {

day_plan kept(day_kept why, std::string detail = {}) {
  return {.kept = why, .kept_detail = std::move(detail)};
}

// A file that its month's archive gave back goes only as it was read back; any other stays.
file_plan given_back_plan(const readback& back) {
  switch (back.verdict) {
    case given_back::intact:
      return {std::nullopt, back.stamp};
    case given_back::no_file:
      return {fate::no_plain_file, std::nullopt};
    default:
      break;
  }
  return {fate::not_given_back, std::nullopt};
}

// Why a day stays whose file `back` its archive does not give back, `lol` for its logon list
// file: the file that cannot be read is said first, then a month that was not updated, then what
// the archive holds; of a logon list file, only an archive that cannot be read, or its entry,
// has words of its own. Nothing when the file is given back, or is gone.
std::optional<day_plan> kept_for(const readback& back, bool not_updated, bool lol) {
  switch (back.verdict) {
    case given_back::intact:
    case given_back::no_file:
      return std::nullopt;
    case given_back::file_unreadable:
      return kept(lol ? day_kept::logon_list_unreadable : day_kept::unreadable, back.reason);
    default:
      break;
  }
  if (not_updated) return kept(day_kept::not_updated);
  switch (back.verdict) {
    case given_back::archive_unreadable:
      return kept(day_kept::archive_unreadable, back.reason);
    case given_back::encrypted:
      return kept(day_kept::encrypted, back.entry);
    case given_back::unknown_method:
      return kept(day_kept::unknown_method, back.entry);
    default:
      break;
  }
  if (lol) return kept(day_kept::logon_list_not_intact);
  switch (back.verdict) {
    case given_back::no_entry:
      return kept(day_kept::no_entry);
    case given_back::special_entry:
      return kept(day_kept::special_entry);
    case given_back::other_name:
      return kept(day_kept::other_name);
    default:
      break;
  }
  return kept(day_kept::not_intact);
}

// Under option Z a file goes only when its month's archive, read back, gives back exactly its
// bytes, and only while it is the very file read back, as it was then; the day log only as the
// inventory saw it before anything was archived, so that it is the copy the archiver read. Under
// option D both files are read back before either is deleted: when the day log is given back and
// its logon list file is not, both stay.
day_plan plan_archived(const std::string& name, const platform::file_stamp* inventory_stamp,
                       const run_settings& settings, const month_set& not_updated,
                       pruned_directory& directory, const std::string& logon_list) {
  // A day log that the inventory could not look at cannot be shown to be the one archived.
  const readback day =
      inventory_stamp ? directory.read_back(name) : readback{given_back::no_file, {}};
  if (day.stamp && *day.stamp != *inventory_stamp) return kept(day_kept::changed);
  const std::optional<std::size_t> month = month_of(name);
  const bool month_not_updated = month && not_updated.test(*month);
  if (auto why = kept_for(day, month_not_updated, false)) return std::move(*why);
  day_plan plan;
  plan.day_log = inventory_stamp ? given_back_plan(day) : file_plan{fate::not_looked_at};
  const std::optional<std::string> lol =
      settings.mode & mode_delete_lol ? directory.name_on_disk(logon_list) : std::nullopt;
  const readback lol_back = lol ? directory.read_back(*lol) : readback{given_back::no_file, {}};
  const bool day_given_back = day.verdict == given_back::intact;
  if (day_given_back) {
    if (auto why = kept_for(lol_back, month_not_updated, true)) return std::move(*why);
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

day_outcome kept_whole(day_kept why, std::string detail = {}) {
  return {.kept = why, .kept_detail = std::move(detail)};
}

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
                  const run_settings& settings, const month_set& not_updated,
                  pruned_directory& directory, const std::string* other_case) {
  const std::string logon_list = other_case ? *other_case : logon_list_name(name);
  if (reads_back(settings)) {
    return plan_archived(name, inventory_stamp, settings, not_updated, directory, logon_list);
  }
  day_plan plan;
  if (settings.mode & mode_delete_lol) {
    plan.order = deletion_order::day_log_first;
    plan.logon_list = logon_list;
  }
  return plan;
}

day_outcome carry_out(const std::string& name, const day_plan& plan, pruned_directory& directory) {
  if (plan.kept) return kept_whole(*plan.kept, plan.kept_detail);
  if (plan.flush) {
    if (const int error = directory.flush_archive(name)) {
      return kept_whole(day_kept::cannot_flush, std::strerror(error));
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
