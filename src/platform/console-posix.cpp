#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "dos/console_text.h"
#include "dos/text_attribute.h"
#include "platform/console.h"
#include "platform/standard_streams.h"

// The console is the standard error stream. On a terminal that takes escape sequences, each
// console write carries its colour and ends with a reset, so that the terminal is in its normal
// attributes between console writes: standard output written there shows in them, and a run that
// stops leaves them so. A signal that cuts a write short is caught to reset them too.

namespace platform {

namespace {

constexpr char sgr_reset[] = "\x1b[0m";

struct console_state {
  bool utf8;      // the program's code page 437 text is written in UTF-8
  bool terminal;  // names are shown as dos::printable_name has them; off a terminal, plain lines
  bool colours;   // the screen clear and the colours are written
};

console_state console{};
int current_attribute = -1;  // none set yet: the terminal's own attributes

}  // namespace

void console_detail::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // Console output has no failure the run could act on.
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

namespace {

extern "C" void reset_and_raise(int signal_number) {
  // Only write(2) and raise are safe here. The handler was reset to the default on entry, so the
  // signal, raised again, ends the process once this returns, as if it had not been caught.
  console_detail::write_all(sgr_reset);
  raise(signal_number);
}

void reset_on_signals() {
  for (const int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
    struct sigaction action {};
    // A signal the process was started with ignored (nohup, a background job) stays ignored.
    if (sigaction(signal_number, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) continue;
    action = {};
    action.sa_handler = reset_and_raise;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    // Without the handler a signal still ends the run; only the reset would be missing.
    sigaction(signal_number, &action, nullptr);
  }
}

console_state find_console() {
  const streams_found& streams = standard_streams();
  console_state found{};
  found.terminal = streams.error.terminal;
  // Plain text is read by mailers, pagers and the journal, in any character set: the program's
  // own text is UTF-8 there whatever the locale says.
  found.utf8 = streams.utf8 || !found.terminal;
  found.colours = streams.colours;
  if (found.colours) reset_on_signals();
  // A console whose reader has gone (a closed pipe) is no reason to stop a run halfway: its
  // writes fail, and are let go as every failed console write is.
  signal(SIGPIPE, SIG_IGN);
  return found;
}

}  // namespace

void set_up_console() { console = find_console(); }

void clrscr() {
  if (console.colours) console_detail::write_all("\x1b[H\x1b[2J");
}

void textcolor(int attribute) { current_attribute = attribute; }

void cputs(const dos::formatted_text& text, dos::severity severity) {
  if (!console.terminal) {
    console_detail::write_plain(text, severity);
    return;
  }
  std::string shown = dos::console_form(text, console.utf8, dos::printable_name);
  if (console.colours && current_attribute >= 0)
    shown = dos::sgr_sequence(current_attribute) + shown + sgr_reset;
  console_detail::write_all(shown);
}

}  // namespace platform
