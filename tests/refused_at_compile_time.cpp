// Lines that the programs refuse when they are compiled, one for each CASE: a format with a
// conversion they do not take, values that a line's conversions do not take, a status text wider
// than the status line, a line of tevrask or of pkzip without a severity. CASE 0 holds lines that
// are taken, so that a compiler that cannot compile this file at all is not taken for a refusal.

#include <cstddef>

#include "dos/text_attribute.h"
#include "pkzip/messages.h"
#include "report/line.h"
#include "report/status_line.h"

using dos::severity;

void lines(activity_log& log) {
#if CASE == 1
  constexpr line_entry<int, unsigned> line{"kept %d of %u", line_channel::console, dos::white,
                                           severity::info};
#elif CASE == 2
  constexpr line_entry<unsigned long, const char*> line{"%lu ... %s", line_channel::console,
                                                        dos::white, severity::info};
#elif CASE == 3
  constexpr line_entry<std::size_t> line{"Filed %zu note(s)", line_channel::console, dos::white,
                                         severity::info};
  report_line(log, line, static_cast<unsigned short>(1));
#elif CASE == 4
  constexpr line_entry<const char*, const char*> line{
      "Error opening %s: %s\n", line_channel::output, uncoloured, severity::error};
  report_line(log, line, "NOTES.TXT");
#elif CASE == 5
  // One character wider than the status line.
  constexpr status_line status{"Sorting notes, please", dos::blink + dos::green, severity::info};
  show_status(status);
#elif CASE == 6
  constexpr line_entry<const char*> line{"Error filing note %s\a\a\r\n", line_channel::console,
                                         dos::white};
  report_line(log, line, "NOTES.TXT");
#elif CASE == 7
  constexpr message<const char*> line{"pkzip: no note of %s\n", messages::err};
  say(line, "01*.*");
#else
  constexpr line_entry<const char*, unsigned, std::size_t> line{
      "kept %s of %u, %zu%%", line_channel::console, dos::white, severity::info};
  report_line(log, line, "a", 2u, std::size_t{3});
  // As wide as the status line.
  constexpr status_line status{"Sorting notes please", dos::blink + dos::green, severity::info};
  show_status(status);
  constexpr message<const char*> warning{"pkzip: no note of %s\n", messages::err,
                                         severity::warning};
  say(warning, "01*.*");
#endif
}
