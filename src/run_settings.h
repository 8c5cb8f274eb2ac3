#pragma once

// The run settings: what the command line asks of a run, filled by main and read by every stage.

#include <cstdint>
#include <string>

// Option bits of run_settings::mode.
inline constexpr std::uint8_t mode_delete_lol =
    1;                                       // D: delete each pruned day log's logon list file
inline constexpr std::uint8_t mode_log = 2;  // L: append the run to the activity log
inline constexpr std::uint8_t mode_zip = 4;  // Z: update the monthly archives first
// Q: the console shows only the error lines, from the run's first line: main quiets it before the
// banner.
inline constexpr std::uint8_t mode_quiet = 8;
inline constexpr std::uint8_t mode_dry_run = 16;  // N: show what the night would do, change nothing

// What the command line asks of a run; main fills it and hands it to each stage.
struct run_settings {
  std::string indir;  // the log directory as the command line gives it, as messages name it
  // The same given its separator (platform::add_backslash), as the paths handed to the archiver
  // begin: made with `indir`, whenever the command line's reading takes a directory.
  std::string indir_with_separator;
  std::uint16_t no_days_logs = 0;  // day logs to keep; never 0 once the checks have passed
  std::uint8_t mode = 0;
};

// True when the run reads the due files back from their month's archives before it deletes them:
// under option Z, but for a dry run, which updates no archive.
inline bool reads_back(const run_settings& settings) {
  return (settings.mode & mode_zip) && !(settings.mode & mode_dry_run);
}
