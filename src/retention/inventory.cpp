#include "retention/inventory.h"

#include <algorithm>
#include <cstring>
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

// Where each name of `listed`, each followed by "\0", begins in it, in the names' byte order.
std::vector<std::size_t> sorted_names(std::string_view listed) {
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at < listed.size(); at = listed.find('\0', at) + 1) starts.push_back(at);
  const char* const text = listed.data();
  std::sort(starts.begin(), starts.end(),
            [text](std::size_t a, std::size_t b) { return std::strcmp(text + a, text + b) < 0; });
  return starts;
}

}  // namespace

void find_logon_lists_in_other_case(name_table& table, std::string_view listed) {
  const char* const text = listed.data();
  const std::vector<std::size_t> names = sorted_names(listed);
  // Which of them a day log's case makes.
  std::vector<bool> made(names.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::string own = logon_list_name(table.name(i));
    const auto found = std::lower_bound(
        names.begin(), names.end(), own,
        [text](std::size_t at, const std::string& name) { return name.compare(text + at) > 0; });
    if (found != names.end() && own == text + *found)
      made[static_cast<std::size_t>(found - names.begin())] = true;
  }
  // Those that none makes, by their letters in one case; then those that a day log makes among
  // such letters, which leave that day log none of another case.
  std::unordered_multimap<std::string, std::string> others;
  for (std::size_t n = 0; n < names.size(); ++n) {
    if (!made[n]) others.emplace(folded(text + names[n]), text + names[n]);
  }
  if (others.empty()) return;
  std::unordered_set<std::string> made_among_others;
  for (std::size_t n = 0; n < names.size(); ++n) {
    if (made[n] && others.count(folded(text + names[n])) != 0) {
      made_among_others.emplace(text + names[n]);
    }
  }
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::string own = logon_list_name(table.name(i));
    const auto [first, end] = others.equal_range(folded(own));
    if (first != end && std::next(first) == end && made_among_others.count(own) == 0) {
      table.logon_lists_in_other_case.emplace_back(table.entries[i].start, first->second);
    }
  }
  std::sort(table.logon_lists_in_other_case.begin(), table.logon_lists_in_other_case.end());
}

bool begins_with_month(std::string_view name) {
  if (name.size() < 2 || name[0] < '0' || name[0] > '1' || name[1] < '0' || name[1] > '9') {
    return false;
  }
  // The digit test lets 00 and 13 to 19 through, so the range is checked as well.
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
    std::string logon_lists;  // each name followed by "\0", as the table's names
    platform::ffblk ffblk;
    platform::search_result searched =
        platform::findfirst(logdir, with_logon_lists ? "*.LO*" : "*.LOG", ffblk);
    for (; searched == platform::search_result::found; searched = platform::findnext(ffblk)) {
      if (!begins_with_month(ffblk.ff_name)) continue;
      if (dos::matches_wildcard("*.LOG", ffblk.ff_name)) {
        table.add(ffblk.ff_name);
      } else if (with_logon_lists && dos::matches_wildcard("*.LOL", ffblk.ff_name)) {
        logon_lists += ffblk.ff_name;
        logon_lists += '\0';
      }
    }
    if (searched == platform::search_result::failed) {
      stop_unreadable_directory(settings.indir, ffblk.ff_errno, log);
    }
    // Before the sort, and the names listed let go, so that they never take memory beside the
    // sort's.
    if (!logon_lists.empty()) {
      find_logon_lists_in_other_case(table, logon_lists);
      std::string().swap(logon_lists);
    }
    show_status(lines::sorting_filenames);
    sort(table);
    if (reads_back(settings)) stamp_day_logs_to_prune(table, settings.no_days_logs, logdir);
  } catch (const std::bad_alloc&) {
    stop(log, lines::out_of_memory);
  }
  erase_status();
  return table;
}
