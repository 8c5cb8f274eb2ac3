/*
 * Sends each line to the channels it names: console, standard output and activity log. Under quiet
 * only error lines reach the console, while the other channels are unaffected. While the console
 * is held, the log's lines gather in held_log, and the end of held_lines appends them in one
 * write.
 */
#include "report/line.h"

#include <cstring>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/standard_output.h"
#include "report/lines.h"
#include "report/status_line.h"

namespace {

bool quiet = false;
std::string held_log;  // the activity log's lines kept while the console is held

// The report may itself be meant for the log. By then log.failed is set, so write_to_log drops it
// and the calls do not go round again.
void say_failed_write(activity_log& log, int error) {
  if (error != 0) report_line(log, lines::log_not_written, outfile, std::strerror(error));
}

void append(activity_log& log, std::string_view text) {
  say_failed_write(log, append_to_log(log, text));
}

void write_to_log(activity_log& log, const dos::formatted_text& text) {
  if (!log.out || log.failed) return;
  if (platform::console_held()) {
    held_log += log_form(text);
  } else {
    append(log, log_form(text));
  }
}

}  // namespace

namespace line_channel {

void write_line(unsigned channels, activity_log* log, int attribute, dos::severity severity,
                const dos::formatted_text& text) {
  if ((channels & console) && (!quiet || severity == dos::severity::error)) {
    platform::textcolor(attribute);
    platform::cputs(text, severity);
  }
  if (channels & output) platform::write_output(text, severity);
  // Only this channel uses log, so without it the pointer may be null.
  if (channels & activity) write_to_log(*log, text);
}

}  // namespace line_channel

void quiet_console() { quiet = true; }

void clear_console() {
  if (!quiet) platform::clrscr();
}

held_lines::held_lines(activity_log& log) : log(log) { platform::hold_console(); }

held_lines::~held_lines() {
  platform::release_console();
  if (!held_log.empty()) append(log, held_log);
  held_log.clear();
}

void close_log(activity_log& log) { say_failed_write(log, close_activity_log(log)); }

void show_status(const status_line& status) {
  std::string padded(status.text);
  // The spaces cover what a longer status left behind, and the "\r" lets the next text start over
  // it.
  padded.resize(status_width, ' ');
  line_channel::write_line(line_channel::console, nullptr, status.attribute, status.severity,
                           {{padded + '\r'}});
}

void erase_status() { show_status(lines::status_eraser); }
