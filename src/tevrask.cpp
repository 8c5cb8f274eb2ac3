// tevrask: keeps the newest day logs of a Synchronet log directory and deletes the rest, with
// their logon list files, after adding each month's files to that month's archive.

#include <cstring>
#include <string>
#include <vector>

#include "command_line.h"
#include "platform/arguments.h"
#include "platform/command.h"
#include "platform/console.h"
#include "platform/dir_lock.h"
#include "platform/directory.h"
#include "platform/standard_output.h"
#include "platform/standard_streams.h"
#include "platform/time_zone.h"
#include "report/activity_log.h"
#include "report/banner.h"
#include "report/line.h"
#include "report/status_line.h"
#include "report/stop.h"
#include "retention/inventory.h"
#include "retention/night.h"
#include "retention/night_lines.h"
#include "run_settings.h"

namespace {

// Said after the line of a stop that an argument in the option form of another system may have
// caused; empty when none did. It goes into the stop's line as a %s value of the program's own
// words, its line end kept, and a line without a bell takes no journal priority, as the hint never
// did.
const char* foreign_options_hint(bool foreign_options) {
  return foreign_options ? "Options begin with \"-\" on this system\n" : "";
}

// The usage text on standard output, the hint after it, then what the command line lacks.
[[noreturn]] void stop_with_usage(const char* console_error, const char* hint, activity_log& log) {
  output_line("%s%s", own_words{usage_text().c_str()}, own_words{hint});
  // The bell and the line end belong in the format: a %s value on a terminal is made printable.
  stop(log, stop_channel::usage, "%s\a\r\n", own_words{console_error});
}

void check_command_line(const command_line_reading& reading, activity_log& log) {
  const char* const hint = foreign_options_hint(reading.foreign_options);
  switch (reading.outcome) {
    case command_line_outcome::run:
      return;
    case command_line_outcome::usage:
      stop(log, stop_channel::output, "%s", own_words{usage_text().c_str()});
    case command_line_outcome::unknown_option:
      stop(log, stop_channel::output, "\aUnknown option\n%s%s", own_words{usage_text().c_str()},
           own_words{hint});
    case command_line_outcome::no_directory:
      stop_with_usage("File directory not specified", hint, log);
    case command_line_outcome::no_count:
      stop_with_usage("Number of logs not specified", hint, log);
  }
}

// The log directory opened for the whole run, or the stop that says why it cannot be.
platform::directory open_log_directory(const std::string& indir, activity_log& log) {
  int error = 0;
  platform::directory logdir = platform::open_directory(indir, error);
  if (logdir) return logdir;
  stop(log, stop_channel::output, "Error opening log directory %s: %s\a\a\n%s", indir.c_str(),
       std::strerror(error), own_words{foreign_options_hint(reads_as_foreign_options(indir))});
}

// Runs on one log directory take turns, so that neither deletes what the other has listed and
// their blocks in the activity log never interleave. A wait is shown while it lasts. A turn that
// cannot be taken stops the run: without it, another run could delete what this one lists.
void take_turn(const platform::directory& logdir, const std::string& indir, activity_log& log) {
  platform::lock_result turn = platform::try_lock_directory(logdir);
  if (turn.outcome == platform::lock_outcome::held_by_another) {
    show_status("Another run: waiting");
    turn = platform::lock_directory(logdir);
    erase_status();
  }
  if (turn.outcome == platform::lock_outcome::failed) {
    stop(log, stop_channel::output, "Error locking log directory %s: %s\a\a\n", indir.c_str(),
         std::strerror(turn.error));
  }
}

void start_activity_log(activity_log& log) {
  if (const char* const reason = open_activity_log(log)) {
    stop(log, stop_channel::output, "Error opening/creating %s: %s\a\a\n", outfile, reason);
  }
  log_banner(log);
}

}  // namespace

int main(int argc, char** argv) {
  // A standard stream still closed would be taken by the next file opened, which would get what
  // is said there: the program ends at once, having touched nothing and said nothing.
  if (!platform::open_standard_streams()) return 1;
  platform::note_program_path(argc > 0 ? argv[0] : "");
  // The read-back reads each month's archive through libzip, which converts each entry's time.
  platform::read_time_zone_once();
  platform::set_up_console();
  platform::set_up_standard_output();

  // In UTF-8, as every name inside the program is.
  const std::vector<std::string> args = platform::arguments(argc, argv);
  std::vector<const char*> arg_pointers;
  arg_pointers.reserve(args.size());
  for (const std::string& arg : args) arg_pointers.push_back(arg.c_str());
  run_settings settings;
  const command_line_reading reading =
      read_command_line(static_cast<int>(arg_pointers.size()), arg_pointers.data(), settings);
  if (settings.mode & mode_quiet) quiet_console();
  show_banner();

  activity_log log;  // closed until option L opens it, after the directory lock is taken
  check_command_line(reading, log);
  // Opened once: every search and deletion of the run concerns this one directory. A dry run
  // takes its turn too, so that it shows what the night would do after the run before it; the
  // turn creates nothing in the directory (platform/dir_lock.h).
  const platform::directory logdir = open_log_directory(settings.indir, log);
  take_turn(logdir, settings.indir, log);

  // A dry run writes nothing: its activity log stays closed, and its lines go on the console.
  const bool dry_run = settings.mode & mode_dry_run;
  if ((settings.mode & mode_log) && !dry_run) start_activity_log(log);
  const night_lines lines{settings, log};

  const name_table table = find_day_logs(logdir, settings, log);
  if (settings.mode & mode_zip) update_monthly_archives(logdir, lines);

  const pruning pruned = prune(table, logdir, lines);
  say_summary(lines, table.size(), pruned.removed);
  close_log(log);
  // A dry run changes nothing, so nothing it was asked to do is left undone. A run went through,
  // but a due file is still there or the activity log lacks its lines.
  if (dry_run) return 0;
  return pruned.incomplete == 0 && !log.failed ? 0 : 2;
}
