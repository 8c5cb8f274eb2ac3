/*
 * Keeps the process's one record of its standard streams, filled by set_up_standard_streams from
 * the system's own source and only read by the other functions.
 */
#include "platform/standard_streams.h"

namespace platform {

namespace {

streams_found found;

}  // namespace

bool set_up_standard_streams() {
  // On failure found keeps its defaults: no terminal, no journal, no colours.
  if (!standard_streams_detail::open_closed_streams()) return false;
  found = standard_streams_detail::find_streams();
  return true;
}

const streams_found& standard_streams() { return found; }

const stream_kind& kind_of(stream which) {
  return which == stream::standard_output ? found.output : found.error;
}

std::string_view priority_on(stream which, dos::severity severity) {
  if (!kind_of(which).journal) return "";
  switch (severity) {
    case dos::severity::error:
      return "<3>";
    case dos::severity::warning:
      return "<4>";
    case dos::severity::info:
      break;
  }
  return "";
}

}  // namespace platform
