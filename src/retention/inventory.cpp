#include "retention/inventory.h"

#include <new>

#include "platform/console.h"
#include "platform/dir_search.h"
#include "platform/standard_output.h"
#include "report/status_line.h"
#include "report/stop.h"
#include "retention/order.h"

name_table find_day_logs(int logdir) {
  platform::textcolor(platform::blink + platform::green);
  platform::cprintf("Retrieving filenames\r");
  name_table table;
  try {
    platform::ffblk ffblk;
    for (bool found = platform::findfirst(logdir, "*.LOG", ffblk); found;
         found = platform::findnext(ffblk)) {
      table.add(ffblk.ff_name);
    }
    platform::cprintf("Sorting filenames   \r");
    sort(table);
  } catch (const std::bad_alloc&) {
    platform::printf("Error allocating memory for filenames\a\a\n\n");
    stop();
  }
  platform::cprintf(status_eraser);
  return table;
}
