// Lines that the program refuses when it is compiled, one for each CASE: a format with a
// conversion the program does not take, values that its conversions do not take, a status text
// wider than the status line. CASE 0 holds lines that are taken, so that a compiler that cannot
// compile this file at all is not taken for a refusal.

#include <cstddef>

#include "report/line.h"
#include "report/status_line.h"

void lines(activity_log& log) {
#if CASE == 1
  report_line(log, 0, "kept %d of %u", 1, 2u);
#elif CASE == 2
  report_line(log, 0, "%lu ... %s", 1ul, "x");
#elif CASE == 3
  console_line(0, "Removed %zu day(s) of logs", static_cast<unsigned short>(1));
#elif CASE == 4
  output_line("Error opening log directory %s: %s\n", "logs");
#elif CASE == 5
  show_status("Another run: waiting!");
#else
  report_line(log, 0, "kept %s of %u, %zu%%", "a", 2u, std::size_t{3});
  show_status("Another run: waiting");
#endif
}
