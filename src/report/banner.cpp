#include "report/banner.h"

#include "dos/text_attribute.h"
#include "platform/console.h"

void show_banner() {
  platform::clrscr();
  platform::textcolor(dos::light_blue);
  platform::cprintf("Tevrask v%s ", program_version);
  platform::textcolor(dos::red);
  platform::cprintf("\xF9 %s \xF9 ", program_date);
  platform::cprintf("\r\n");
  platform::textcolor(dos::light_green);
  platform::cprintf("For Use With %s Bulletin Board Systems\r\n\n", "Synchronet");
}

void log_banner(activity_log& log) {
  log_line(log, "Tevrask v%s ", program_version);
  log_line(log, "\xF9 %s \xF9 ", program_date);
  log_line(log, "\n");
  log_line(log, "For Use With %s Bulletin Board Systems\n\n", "Synchronet");
}
