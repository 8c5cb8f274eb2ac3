/*
 * Opens, fills and closes the activity log. A line becomes the log's bytes in two steps: log_form
 * reduces its ends to "\n", and stored_form, which append_to_log applies, makes each "\n" a
 * "\r\n". The failed flag, once set, stops further writes and keeps the close from reporting a
 * second error.
 */
#include "report/activity_log.h"

#include <cstring>
#include <string>

#include "report/lines.h"

const char* open_activity_log(activity_log& log) {
  using refusal = platform::open_failure::refusal;
  platform::open_failure failure;
  log.out = platform::open(outfile, failure);
  if (log.out) return nullptr;
  switch (failure.why) {
    case refusal::link_of_another_user:
      return lines::log_is_link_of_another_user;
    case refusal::not_plain_file:
      return lines::log_not_plain_file;
    case refusal::several_names:
      return lines::log_of_several_names;
    case refusal::system_error:
      break;
  }
  // The text is the C library's, and a later strerror may overwrite it.
  return std::strerror(failure.error);
}

std::string stored_form(std::string_view text) {
  std::string stored;
  // Room for four line ends, each one byte longer when stored; with more, the string grows.
  stored.reserve(text.size() + 4);
  for (std::size_t end; (end = text.find('\n')) != std::string_view::npos;
       text.remove_prefix(end + 1)) {
    stored.append(text.substr(0, end)).append("\r\n");
  }
  stored += text;
  return stored;
}

std::string log_form(const dos::formatted_text& text) {
  std::string form;
  for (const dos::text_piece& piece : text) {
    if (piece.is_value) {
      form += piece.text;
      continue;
    }
    const std::string_view own = piece.text;
    for (std::size_t i = 0; i < own.size(); ++i) {
      // The look ahead stays within the piece: a "\r" that ends its piece is kept.
      if (own[i] == '\a' || (own[i] == '\r' && i + 1 < own.size() && own[i + 1] == '\n')) continue;
      form += own[i];
    }
  }
  return form;
}

int append_to_log(activity_log& log, std::string_view text) {
  if (!log.out || log.failed) return 0;
  const int error = platform::write(log.out, stored_form(text));
  log.failed = error != 0;
  return error;
}

int close_activity_log(activity_log& log) {
  if (!log.out) return 0;
  const int error = platform::close(log.out);
  if (log.failed) return 0;  // the write that failed was said, and the log lacks its lines already
  log.failed = error != 0;
  return error;
}
