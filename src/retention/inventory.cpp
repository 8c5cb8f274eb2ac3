#include "retention/inventory.h"

#include <iterator>
#include <memory>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "dos/letter_case.h"
#include "dos/wildcard.h"
#include "platform/dir_search.h"
#include "report/directory_error.h"
#include "report/lines.h"
#include "report/status_line.h"
#include "report/stop.h"
#include "retention/order.h"
#include "retention/plan.h"

namespace {

void stamp_day_logs_to_prune(name_table& table, std::size_t keep,
                             const platform::directory& logdir) {
  for (std::size_t i = 0; i + keep < table.size(); ++i) {
    if (const auto stamp = platform::stamp_file(logdir, table.name(i))) {
      table.entries[i].stamp = std::make_unique<const platform::file_stamp>(*stamp);
    }
  }
}

std::string folded(std::string_view name) {
  std::string key(name);
  for (char& c : key) c = dos::upper_case(c);
  return key;
}

}  // namespace

void find_logon_lists_in_other_case(name_table& table, std::size_t keep,
                                    const std::vector<std::string>& listed) {
  std::unordered_set<std::string> made;  // each day log's, as its case makes it
  for (std::size_t i = 0; i < table.size(); ++i) made.insert(logon_list_name(table.name(i)));
  // The names listed that no day log's case makes, by their letters in one case.
  std::unordered_multimap<std::string, const std::string*> others;
  for (const std::string& name : listed) {
    if (made.count(name) == 0) others.emplace(folded(name), &name);
  }
  const std::unordered_set<std::string_view> found(listed.begin(), listed.end());
  for (std::size_t i = 0; i + keep < table.size(); ++i) {
    const std::string own = logon_list_name(table.name(i));
    if (found.count(own) != 0) continue;
    const auto [first, end] = others.equal_range(folded(own));
    if (first != end && std::next(first) == end) {
      table.entries[i].logon_list = std::make_unique<const std::string>(*first->second);
    }
  }
}

bool begins_with_month(std::string_view name) {
  if (name.size() < 2 || name[0] < '0' || name[0] > '1' || name[1] < '0' || name[1] > '9') {
    return false;
  }
  const int month = (name[0] - '0') * 10 + (name[1] - '0');
  return month >= 1 && month <= 12;
}

name_table find_day_logs(const platform::directory& logdir, const run_settings& settings,
                         activity_log& log) {
  show_status(lines::retrieving_filenames);
  name_table table;
  try {
    // Under option D the logon list files too, in the one listing, for those of another case.
    const bool with_logon_lists = settings.mode & mode_delete_lol;
    std::vector<std::string> logon_lists;
    platform::ffblk ffblk;
    platform::search_result searched =
        platform::findfirst(logdir, with_logon_lists ? "*.LO*" : "*.LOG", ffblk);
    for (; searched == platform::search_result::found; searched = platform::findnext(ffblk)) {
      if (!begins_with_month(ffblk.ff_name)) continue;
      if (dos::matches_wildcard("*.LOG", ffblk.ff_name)) {
        table.add(ffblk.ff_name);
      } else if (with_logon_lists && dos::matches_wildcard("*.LOL", ffblk.ff_name)) {
        logon_lists.push_back(ffblk.ff_name);
      }
    }
    if (searched == platform::search_result::failed) {
      stop_unreadable_directory(settings.indir, ffblk.ff_errno, log);
    }
    show_status(lines::sorting_filenames);
    sort(table);
    if (reads_back(settings)) stamp_day_logs_to_prune(table, settings.no_days_logs, logdir);
    if (!logon_lists.empty()) {
      find_logon_lists_in_other_case(table, settings.no_days_logs, logon_lists);
    }
  } catch (const std::bad_alloc&) {
    stop(log, lines::out_of_memory);
  }
  erase_status();
  return table;
}
