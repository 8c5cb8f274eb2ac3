#include "report/line.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <string_view>

#include "dos/text_attribute.h"
#include "platform/console.h"
#include "platform/standard_output.h"
#include "report/format.h"

namespace {

enum channel : unsigned { console = 1, output = 2, activity = 4 };

bool quiet = false;
bool holding = false;
std::string held_log;  // the activity log's lines kept while holding

// The format as the activity log takes it: the bells left out and each "\r\n" made a "\n". Only
// the format changes: a file name goes into the log byte for byte.
std::string log_form(std::string_view format) {
  std::string form;
  form.reserve(format.size());
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '\a' || (format[i] == '\r' && i + 1 < format.size() && format[i + 1] == '\n'))
      continue;
    form += format[i];
  }
  return form;
}

void append(activity_log& log, std::string_view text) {
  const int error = append_to_log(log, text);
  if (error != 0) {
    console_line(dos::white, "Error writing %s: %s\a\a\r\n", outfile, std::strerror(error));
  }
}

void write_to_log(activity_log& log, const char* format, va_list args) {
  if (!log.out || log.failed) return;
  const std::string text = vformat(log_form(format).c_str(), args);
  if (holding) {
    held_log += text;
  } else {
    append(log, text);
  }
}

void write_line(unsigned channels, activity_log* log, int attribute, const char* format,
                va_list args) {
  // The bell is in the format, never in a value: a value on a terminal is made printable.
  if ((channels & console) && (!quiet || std::strchr(format, '\a') != nullptr)) {
    va_list copy;
    va_copy(copy, args);
    platform::textcolor(attribute);
    platform::vcprintf(format, copy);
    va_end(copy);
  }
  if (channels & output) {
    va_list copy;
    va_copy(copy, args);
    platform::vprintf(format, copy);
    va_end(copy);
  }
  if (channels & activity) write_to_log(*log, format, args);
}

}  // namespace

void quiet_console() { quiet = true; }

void clear_console() {
  if (!quiet) platform::clrscr();
}

void report_line(activity_log& log, int attribute, const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_line(console | activity, &log, attribute, format, args);
  va_end(args);
}

void console_line(int attribute, const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_line(console, nullptr, attribute, format, args);
  va_end(args);
}

void output_line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_line(output, nullptr, 0, format, args);
  va_end(args);
}

void output_line(activity_log& log, const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_line(output | activity, &log, 0, format, args);
  va_end(args);
}

void log_line(activity_log& log, const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_line(activity, &log, 0, format, args);
  va_end(args);
}

void vreport_line(activity_log& log, int attribute, const char* format, va_list args) {
  write_line(console | activity, &log, attribute, format, args);
}

void voutput_line(const char* format, va_list args) {
  write_line(output, nullptr, 0, format, args);
}

void vconsole_line(int attribute, const char* format, va_list args) {
  write_line(console, nullptr, attribute, format, args);
}

void hold_lines() {
  holding = true;
  platform::hold_console();
}

void release_lines(activity_log& log) {
  holding = false;
  platform::release_console();
  if (!held_log.empty()) append(log, held_log);
  held_log.clear();
}
