// tevrask: keeps the newest day logs of a Synchronet log directory and deletes the rest, with
// their logon list files, after adding each month's files to that month's archive.

#include <clocale>
#include <string>

#include "archive/ziplogs.h"
#include "command_line.h"
#include "dos/text_attribute.h"
#include "platform/console.h"
#include "platform/dir_lock.h"
#include "platform/directory.h"
#include "platform/standard_output.h"
#include "report/activity_log.h"
#include "report/banner.h"
#include "report/status_line.h"
#include "report/stop.h"
#include "retention/inventory.h"
#include "retention/prune.h"
#include "run_settings.h"

namespace {

[[noreturn]] void stop_with_usage(const char* console_error) {
  platform::printf("%s", usage_text);
  platform::textcolor(dos::blink + dos::light_red);
  // The bell and the line end belong in the format: a %s value on a terminal is made printable.
  platform::cprintf("%s\a\r\n", console_error);
  stop();
}

void check_command_line(command_line_outcome outcome) {
  switch (outcome) {
    case command_line_outcome::run:
      return;
    case command_line_outcome::usage:
      platform::printf("%s", usage_text);
      stop();
    case command_line_outcome::unknown_option:
      platform::printf("\aUnknown option\n%s", usage_text);
      stop();
    case command_line_outcome::no_directory:
      stop_with_usage("File directory not specified");
    case command_line_outcome::no_count:
      stop_with_usage("Number of logs not specified");
  }
}

// The log directory opened for the whole run, or the stop that says why it cannot be.
platform::directory open_log_directory(const std::string& indir) {
  int error = 0;
  platform::directory logdir = platform::open_directory(indir, error);
  if (logdir) return logdir;
  activity_log not_open;
  report_unusable_directory(indir, error, not_open);
  if (reads_as_foreign_options(indir))
    platform::printf("Options begin with \"-\" on this system\n");
  stop();
}

// Runs on one log directory take turns, so that neither deletes what the other has listed and
// their blocks in the activity log never interleave. A wait is shown while it lasts.
void take_turn(const platform::directory& logdir) {
  if (platform::try_lock_directory(logdir)) return;
  platform::textcolor(dos::blink + dos::green);
  platform::cprintf("Another run: waiting\r");
  platform::lock_directory(logdir);
  platform::cprintf(status_eraser);
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");
  platform::open_standard_output();
  show_banner();

  run_settings settings;
  check_command_line(read_command_line(argc, argv, settings));
  // Opened once: every search and deletion of the run concerns this one directory.
  const platform::directory logdir = open_log_directory(settings.indir);
  take_turn(logdir);

  activity_log log;
  if (settings.mode & mode_log) open_activity_log(log);
  const std::string indir_as_typed = settings.indir;
  add_backslash(settings.indir);

  const name_table table = find_day_logs(logdir, settings, indir_as_typed, log);
  if (settings.mode & mode_zip) update_monthly_archives(settings, logdir, log);

  platform::textcolor(dos::white);
  const std::size_t removed = prune(table, settings, logdir, log);
  write_summary(table.size(), removed, log);
  return 0;
}
