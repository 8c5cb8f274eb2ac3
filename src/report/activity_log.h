#pragma once

// The activity log file, TEVRASK.LOG: opened by main under option L, appended to in the PC's line
// ends, closed by main at the end of the run or by a stop (report/stop.h).

#include <string>
#include <string_view>

#include "dos/console_text.h"
#include "platform/file_output.h"

// The activity log TEVRASK.LOG in the current directory, to which each run with option L appends
// one block of lines.
struct activity_log {
  platform::output_file out;  // open only under option L
  bool failed = false;        // a write has failed: the log keeps what was written before it
};

inline constexpr char outfile[] = "TEVRASK.LOG";

// Opens the activity log for appending. Returns nullptr, or, when it cannot be opened or created
// or is refused, why: the system's reason or the refusal's, for the line that says so.
const char* open_activity_log(activity_log& log);

// The bytes that the log stores for `text`: each "\n" as "\r\n", as in a text file of the PC's, on
// every system.
std::string stored_form(std::string_view text);

// The line as the activity log takes it: the own text's bells left out and each of its "\r\n"
// made a "\n"; a value goes into the log byte for byte.
std::string log_form(const dos::formatted_text& text);

// Appends `text`, in its stored form, while the log is open and no write has failed.
// Returns 0, or the system's error code of the first write that fails, after which nothing more is
// written, so that the log holds an exact beginning of the run's block.
int append_to_log(activity_log& log, std::string_view text);

// Closes the activity log if it is open, with what was written put on the disk
// (platform/file_output.h). Returns 0, or, while no write has failed, the system's error code of a
// flush that failed, which counts as a write that failed.
int close_activity_log(activity_log& log);
