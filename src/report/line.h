#pragma once

// Where a run's lines are said: once each, on the console, standard output and the activity log.

#include "dos/console_text.h"
#include "report/activity_log.h"
#include "report/format.h"

// Each line of a run is given once, in its console form: the program's own text in code page 437,
// its bells and its "\r\n", and its values in the conversions of report/format.h. It is formatted
// once, and each channel writes the form it takes of the pieces. On the console the line is in the
// text attribute `attribute` (dos/text_attribute.h); in the activity log, while it is open, the
// bells are left out and each "\r\n" is a "\n"; standard output takes the format's "\n" as it is.

// From now on the console shows only the lines whose console form carries a bell, the error lines,
// and is never cleared; standard output and the activity log take every line as before.
void quiet_console();

// Clears the console, unless it is quiet.
void clear_console();

namespace line_channel {

enum channel : unsigned { console = 1, output = 2, activity = 4 };

// Writes the formatted line on each of `channels`; `log` is used only for the activity log.
void write_line(unsigned channels, activity_log* log, int attribute,
                const dos::formatted_text& text);

}  // namespace line_channel

// Writes the line on the console and in the activity log.
template <typename... values>
void report_line(activity_log& log, int attribute, format_for<values...> format,
                 const values&... value) {
  line_channel::write_line(line_channel::console | line_channel::activity, &log, attribute,
                           format_line<values...>(format, value...));
}

// Writes the line on the console only: what concerns only whoever watches (the status lines have
// show_status, report/status_line.h).
template <typename... values>
void console_line(int attribute, format_for<values...> format, const values&... value) {
  line_channel::write_line(line_channel::console, nullptr, attribute,
                           format_line<values...>(format, value...));
}

// Writes the line on standard output.
template <typename... values>
void output_line(format_for<values...> format, const values&... value) {
  line_channel::write_line(line_channel::output, nullptr, 0,
                           format_line<values...>(format, value...));
}

// Writes the line in the activity log only.
template <typename... values>
void log_line(activity_log& log, format_for<values...> format, const values&... value) {
  line_channel::write_line(line_channel::activity, &log, 0,
                           format_line<values...>(format, value...));
}

// While a held_lines lives, the lines said go out when it ends, in one write on each channel, so
// that what belongs together costs one write; a terminal still shows each line as it is said. A
// run killed in between has not yet written them in the activity log.
struct held_lines {
  explicit held_lines(activity_log& log);
  ~held_lines();
  held_lines(const held_lines&) = delete;
  held_lines& operator=(const held_lines&) = delete;

  activity_log& log;  // where the held lines go, while it is open
};

// Closes the activity log (report/activity_log.h); a flush that fails is said on the console as a
// write that failed is.
void close_log(activity_log& log);
