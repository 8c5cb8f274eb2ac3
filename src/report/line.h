#pragma once

#include <cstdarg>

#include "report/activity_log.h"

// Each line of a run is given once, in its console form: the program's own text in code page 437,
// its bells and its "\r\n", with no conversions but %s (a file name), %u, %zu and %%. Each channel
// writes the form it takes. On the console the line is in the text attribute `attribute`
// (dos/text_attribute.h); in the activity log, while it is open, the bells are left out and each
// "\r\n" is a "\n"; standard output takes the format's "\n" as it is.

// From now on the console shows only the lines whose console form carries a bell, the error lines,
// and is never cleared; standard output and the activity log take every line as before.
void quiet_console();

// Clears the console, unless it is quiet.
void clear_console();

// Writes the line on the console and in the activity log.
[[gnu::format(printf, 3, 4)]] void report_line(activity_log& log, int attribute, const char* format,
                                               ...);

// Writes the line on the console only: status lines, and what concerns only whoever watches.
[[gnu::format(printf, 2, 3)]] void console_line(int attribute, const char* format, ...);

// Writes the line on standard output, or on standard output and in the activity log.
[[gnu::format(printf, 1, 2)]] void output_line(const char* format, ...);
[[gnu::format(printf, 2, 3)]] void output_line(activity_log& log, const char* format, ...);

// Writes the line in the activity log only.
[[gnu::format(printf, 2, 3)]] void log_line(activity_log& log, const char* format, ...);

// As report_line, output_line and console_line, with the values in `args`: for the stop
// (report/stop.h), which says its line on one of those channels.
void vreport_line(activity_log& log, int attribute, const char* format, va_list args);
void voutput_line(const char* format, va_list args);
void vconsole_line(int attribute, const char* format, va_list args);

// The lines said from hold_lines to release_lines go out at the release, in one write on each
// channel, so that what belongs together costs one write; a terminal still shows each line as it
// is said. A run killed in between has not yet written them in the activity log.
void hold_lines();
void release_lines(activity_log& log);
