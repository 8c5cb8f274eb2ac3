#include "archive/ziplogs.h"

#include <optional>
#include <string>

#include "platform/dir_search.h"
#include "platform/file_identity.h"
#include "platform/file_input.h"
#include "platform/path.h"
#include "report/directory_error.h"
#include "report/lines.h"
#include "report/stop.h"

namespace {

// Every file whose name begins with the month's two digits: its day logs, their logon list files
// and anything else so named.
std::string month_pattern(const month& month) { return std::string(month.month_prefix) + "*.*"; }

// The archiver gets the directory by its path, the deletions go through the directory the run
// opened: they must be the same one, before the archiver starts and after it has ended.
void check_directory(const run_settings& settings, const platform::directory& logdir,
                     activity_log& log) {
  int error = 0;
  switch (platform::names_directory(settings.indir_with_separator, logdir, error)) {
    case platform::named_directory::same:
      return;
    case platform::named_directory::other:
      stop(log, lines::directory_replaced);
    case platform::named_directory::unknown:
      stop_unreadable_directory(settings.indir, error, log);
  }
}

// Flushes the month's archive that the archiver has just written, and the log directory, to the
// disk. An archiver that renames its new archive in without flushing it (Info-ZIP's zip) leaves
// one that a power cut empties once the rename is on the disk, as the file system's next commit
// makes it, with the older logs that only that archive held: the sooner it is flushed, the shorter
// that window. A failure is not acted on here: the pruning flushes each archive again before it
// deletes a file that the archive gave back, and keeps the archive's files when it cannot.
void flush_archived(const platform::directory& logdir, const month& month) {
  int error = 0;
  platform::flush_to_disk(logdir, month.zipfile, error);
}

}  // namespace

bool month_has_files(const month& month, const run_settings& settings,
                     const platform::directory& logdir, activity_log& log) {
  platform::ffblk ffblk;
  const platform::search_result searched = platform::findfirst(logdir, month_pattern(month), ffblk);
  if (searched == platform::search_result::failed) {
    stop_unreadable_directory(settings.indir, ffblk.ff_errno, log);
  }
  return searched == platform::search_result::found;
}

platform::command_result archive_month(const month& month, const run_settings& settings,
                                       const platform::directory& logdir, activity_log& log) {
  check_directory(settings, logdir, log);
  // An identity that cannot be had is handed over empty, which our pkzip refuses.
  const std::optional<platform::file_identity> identity = platform::directory_identity(logdir);
  const std::string handed_over = std::string(platform::log_directory_variable) + "=" +
                                  (identity ? platform::identity_text(*identity) : "");
  // The archive and the pattern both begin with the directory, so neither reads as an option.
  platform::command_result archived =
      platform::system("pkzip",
                       {"-ex", platform::join_path(settings.indir_with_separator, month.zipfile),
                        platform::join_path(settings.indir_with_separator, month_pattern(month))},
                       {handed_over});
  check_directory(settings, logdir, log);
  if (archived.status == platform::command_status::succeeded) flush_archived(logdir, month);
  return archived;
}
