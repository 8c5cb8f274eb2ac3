#include "archive/ziplogs.h"

#include <string>

#include "platform/command.h"
#include "platform/console.h"
#include "platform/dir_search.h"
#include "report/status_line.h"
#include "report/stop.h"

namespace {

struct month {
  const char* zipfile;
  const char* month_prefix;
};

constexpr month month_table[] = {
    {"JANLOG.ZIP", "01"}, {"FEBLOG.ZIP", "02"}, {"MARLOG.ZIP", "03"}, {"APRLOG.ZIP", "04"},
    {"MAYLOG.ZIP", "05"}, {"JUNLOG.ZIP", "06"}, {"JULLOG.ZIP", "07"}, {"AUGLOG.ZIP", "08"},
    {"SEPLOG.ZIP", "09"}, {"OCTLOG.ZIP", "10"}, {"NOVLOG.ZIP", "11"}, {"DECLOG.ZIP", "12"},
};

bool fexist(int directory, const std::string& pattern) {
  platform::ffblk ffblk;
  return platform::findfirst(directory, pattern, ffblk);
}

void ziplogs(const month& month, const run_settings& settings, int logdir, activity_log& log) {
  platform::textcolor(platform::blink + platform::green);
  platform::cprintf("Zipping logfiles    \r");
  const std::string pattern = std::string(month.month_prefix) + "*.*";
  if (!fexist(logdir, pattern)) {
    platform::cprintf(status_eraser);
    return;
  }
  // The archive and the pattern both begin with the directory, so neither reads as an option.
  const bool updated =
      platform::system("pkzip", {"-ex", settings.indir + month.zipfile, settings.indir + pattern});
  platform::textcolor(platform::white);
  if (!updated) {
    platform::cprintf("Error updating %s zipfile\a\a\r\n", month.zipfile);
    log_line(log, "Error updating %s zipfile\n", month.zipfile);
    close_activity_log(log);
    stop();
  }
  platform::cprintf("Added/Updated %s zipfile\r\n", month.zipfile);
  log_line(log, "Added/Updated %s zipfile\n", month.zipfile);
}

}  // namespace

void update_monthly_archives(const run_settings& settings, int logdir, activity_log& log) {
  for (const month& month : month_table) ziplogs(month, settings, logdir, log);
}
