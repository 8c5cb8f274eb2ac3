#include "report/banner.h"

#include "dos/text_attribute.h"
#include "report/line.h"

namespace {

struct banner_part {
  int attribute;
  line_format<const char*> format;
  const char* value;
};

constexpr banner_part banner[] = {
    {dos::light_blue, "Tevrask v%s ", program_version},
    {dos::red, "\xF9 %s \xF9 ", program_date},
    {dos::red, "%s\r\n", ""},
    {dos::light_green, "For Use With %s Bulletin Board Systems\r\n\n", "Synchronet"},
};

}  // namespace

void show_banner() {
  clear_console();
  for (const banner_part& part : banner) console_line(part.attribute, part.format, part.value);
}

void log_banner(activity_log& log) {
  // In one write: each write into the log's last block costs a flush (platform/file_output.h).
  const held_lines held(log);
  for (const banner_part& part : banner) log_line(log, part.format, part.value);
}
