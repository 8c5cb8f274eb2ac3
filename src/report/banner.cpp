/*
 * Writes one table of banner lines, in its order, to the console or to the activity log.
 */
#include "report/banner.h"

#include "report/line.h"
#include "report/lines.h"

namespace {

struct banner_part {
  const line_entry<const char*>& line;
  const char* value;
};

constexpr banner_part banner[] = {
    {lines::banner_name, program_version},
    {lines::banner_date, program_date},
    {lines::banner_end, ""},
    {lines::banner_use, "Synchronet"},
};

}  // namespace

void show_banner() {
  clear_console();
  for (const banner_part& part : banner) {
    line_channel::write_entry(line_channel::console, nullptr, part.line, part.value);
  }
}

void log_banner(activity_log& log) {
  // In one write: each write into the log's last block costs a flush (platform/file_output.h).
  const held_lines held(log);
  // The lines gather while held lives and are appended together when it is destroyed on return.
  for (const banner_part& part : banner) {
    line_channel::write_entry(line_channel::activity, &log, part.line, part.value);
  }
}
