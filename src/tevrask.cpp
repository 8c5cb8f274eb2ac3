// tevrask: keeps the newest day logs of a Synchronet log directory and deletes the rest, with
// their logon list files, after adding each month's files to that month's archive.

#include <cstring>
#include <new>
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
#include "report/lines.h"
#include "report/status_line.h"
#include "report/stop.h"
#include "retention/inventory.h"
#include "retention/night.h"
#include "retention/night_lines.h"
#include "run_settings.h"

namespace {

// Said after the line of a stop that an argument in the option form of another system may have
// caused; empty when none did. It goes into the stop's line as a %s value of the program's own
// words, its line end kept, and takes no journal priority of its own.
dos::own_words foreign_options_hint(bool foreign_options) {
  return foreign_options ? lines::foreign_options_hint : dos::own_words{""};
}

// The usage text on standard output, the hint after it, then what the command line lacks.
[[noreturn]] void stop_with_usage(const line_entry<>& lacking, dos::own_words hint,
                                  activity_log& log) {
  report_line(log, lines::usage_and_hint, dos::own_words{usage_text().c_str()}, hint);
  stop(log, lacking);
}

void check_command_line(const command_line_reading& reading, activity_log& log) {
  const dos::own_words hint = foreign_options_hint(reading.foreign_options);
  switch (reading.outcome) {
    case command_line_outcome::run:
      return;
    case command_line_outcome::usage:
      stop(log, lines::usage, dos::own_words{usage_text().c_str()});
    case command_line_outcome::unknown_option:
      stop(log, lines::unknown_option, dos::own_words{usage_text().c_str()}, hint);
    case command_line_outcome::no_directory:
      stop_with_usage(lines::no_directory, hint, log);
    case command_line_outcome::no_count:
      stop_with_usage(lines::no_count, hint, log);
  }
}

// The log directory opened for the whole run, or the stop that says why it cannot be.
platform::directory open_log_directory(const std::string& indir, activity_log& log) {
  int error = 0;
  platform::directory logdir = platform::open_directory(indir, error);
  if (logdir) return logdir;
  stop(log, lines::directory_not_opened, indir.c_str(), std::strerror(error),
       foreign_options_hint(reads_as_foreign_options(indir)));
}

// Runs on one log directory take turns, so that neither deletes what the other has listed and
// their blocks in the activity log never interleave. A wait is shown while it lasts. A turn that
// cannot be taken stops the run: without it, another run could delete what this one lists.
void take_turn(const platform::directory& logdir, const std::string& indir, activity_log& log) {
  platform::lock_result turn = platform::try_lock_directory(logdir);
  if (turn.outcome == platform::lock_outcome::held_by_another) {
    show_status(lines::waiting_for_another_run);
    turn = platform::lock_directory(logdir);
    erase_status();
  }
  if (turn.outcome == platform::lock_outcome::failed) {
    stop(log, lines::directory_not_locked, indir.c_str(), std::strerror(turn.error));
  }
}

void start_activity_log(activity_log& log) {
  if (const char* const reason = open_activity_log(log)) {
    stop(log, lines::log_not_opened, outfile, reason);
  }
  log_banner(log);
}

// The run, from the command line to its exit status, its activity log `log`.
int run(int argc, char** argv, activity_log& log) {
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
  const month_set not_updated =
      settings.mode & mode_zip ? update_monthly_archives(logdir, lines) : month_set{};

  const pruning pruned = prune(table, logdir, not_updated, lines);
  say_summary(lines, table.size(), pruned.removed);
  close_log(log);
  // A dry run changes nothing, so nothing it was asked to do is left undone. A run went through,
  // but a month's archive was not updated, a due file is still there or the activity log lacks
  // its lines.
  if (dry_run) return 0;
  return pruned.incomplete == 0 && not_updated.none() && !log.failed ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  // A standard stream still closed would be taken by the next file opened, which would get what
  // is said there: the program ends at once, having touched nothing and said nothing.
  if (!platform::set_up_standard_streams()) return 1;
  activity_log log;  // closed until option L opens it, after the directory lock is taken
  try {
    return run(argc, argv, log);
  } catch (const std::bad_alloc&) {
    // What the unwinding freed is enough to say so; the files are as a stop at that point leaves
    // them, each due file either deleted after its read-back or still there.
    stop(log, lines::memory_exhausted);
  }
}
