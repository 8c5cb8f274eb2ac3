#include "report/activity_log.h"

bool open_activity_log(activity_log& log) {
  log.out = platform::open(outfile);
  return log.out != nullptr;
}

int append_to_log(activity_log& log, std::string_view text) {
  if (!log.out || log.failed) return 0;
  const int error = platform::write(log.out, text);
  log.failed = error != 0;
  return error;
}

void close_activity_log(activity_log& log) { log.out.reset(); }
