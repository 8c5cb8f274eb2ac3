#pragma once

// The activity log TEVRASK.LOG in the current directory, to which each run with option L appends
// one block of lines.
struct activity_log {
  int out = -1;         // open only under option L
  bool failed = false;  // a write has failed: the log keeps what was written before it
};

inline constexpr char outfile[] = "TEVRASK.LOG";

// Opens the activity log and appends the banner block. When it cannot be opened or created, says
// so on standard output and stops the run.
void open_activity_log(activity_log& log);

// Appends one formatted line, each "\n" stored as "\r\n"; does nothing while the log is closed.
// The first write that fails is said once on the console and nothing is written after it, so the
// log holds an exact beginning of the run's block; the run goes on.
[[gnu::format(printf, 2, 3)]] void log_line(activity_log& log, const char* format, ...);

// Closes the activity log if it is open.
void close_activity_log(activity_log& log);
