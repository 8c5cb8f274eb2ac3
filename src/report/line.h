#pragma once

// Where a run's lines are said: once each, on the console, standard output and the activity log,
// each as its entry of the table of report/lines.h has it.

#include "dos/console_text.h"
#include "dos/line_format.h"
#include "report/activity_log.h"

namespace line_channel {

enum channel : unsigned { console = 1, output = 2, activity = 4 };

}  // namespace line_channel

// The text attribute of a line that has no colour of its own: on the console it shows in the
// terminal's own attributes.
inline constexpr int uncoloured = -1;

// A line that tevrask says: an entry of the table of report/lines.h. Its format is the line's
// console form: the program's own text in code page 437, its bells and its "\r\n", and its values
// in the conversions of dos/line_format.h. It is said on `channels`, on the console in the text
// attribute `attribute` (dos/text_attribute.h). Its severity, never its bytes, decides what quiet
// shows and which priority it has on the system's journal: a line cannot be made without one.
template <typename... values>
struct line_entry {
  consteval line_entry(dos::line_format<values...> format, unsigned channels, int attribute,
                       dos::severity severity)
      : format(format), channels(channels), attribute(attribute), severity(severity) {}
  dos::line_format<values...> format;
  unsigned channels;
  int attribute;
  dos::severity severity;
};

// Each line is formatted once, and each channel writes the form it takes of the pieces: in the
// activity log, while it is open, the bells are left out and each "\r\n" is a "\n"; standard
// output takes the format's "\n" as it is.

// From now on the console shows only the error lines and is never cleared; standard output and the
// activity log take every line as before.
void quiet_console();

// Clears the console, unless it is quiet.
void clear_console();

namespace line_channel {

// Writes the formatted line on each of `channels`, of `severity`, on the console in `attribute`;
// `log` is used only for the activity log.
void write_line(unsigned channels, activity_log* log, int attribute, dos::severity severity,
                const dos::formatted_text& text);

// Writes the line that `line` makes of the values on those of its channels that are among
// `channels`.
template <typename... taken, typename... given>
void write_entry(unsigned channels, activity_log* log, const line_entry<taken...>& line,
                 const given&... value) {
  write_line(channels & line.channels, log, line.attribute, line.severity,
             dos::format_line(line.format, value...));
}

}  // namespace line_channel

// Says the line that `line`, an entry of report/lines.h, makes of the values, which must be of the
// types it takes, on each of its channels; `log` is written only when the line goes there.
template <typename... taken, typename... given>
void report_line(activity_log& log, const line_entry<taken...>& line, const given&... value) {
  line_channel::write_entry(line.channels, &log, line, value...);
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
