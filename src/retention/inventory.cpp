#include "retention/inventory.h"

#include <memory>
#include <new>

#include "platform/dir_search.h"
#include "report/directory_error.h"
#include "report/lines.h"
#include "report/status_line.h"
#include "report/stop.h"
#include "retention/order.h"

namespace {

void stamp_day_logs_to_prune(name_table& table, std::size_t keep,
                             const platform::directory& logdir) {
  for (std::size_t i = 0; i + keep < table.size(); ++i) {
    if (const auto stamp = platform::stamp_file(logdir, table.name(i))) {
      table.entries[i].stamp = std::make_unique<const platform::file_stamp>(*stamp);
    }
  }
}

}  // namespace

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
    platform::ffblk ffblk;
    platform::search_result searched = platform::findfirst(logdir, "*.LOG", ffblk);
    for (; searched == platform::search_result::found; searched = platform::findnext(ffblk)) {
      if (begins_with_month(ffblk.ff_name)) table.add(ffblk.ff_name);
    }
    if (searched == platform::search_result::failed) {
      stop_unreadable_directory(settings.indir, ffblk.ff_errno, log);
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
