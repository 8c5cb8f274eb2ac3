#include <windows.h>

#include <string>
#include <string_view>

#include "dos/console_text.h"
#include "dos/text_attribute.h"
#include "platform/console.h"
#include "platform/standard_streams.h"
#include "platform/wide-win32.h"

// The console is the standard error stream. On a console, text is written as Unicode, in the
// colour of each write's text attribute (its foreground on the console's own background), and
// each write ends with the console's own attributes restored; a blinking write goes through the
// console's virtual-terminal sequences, where it takes them. Ctrl+C, Ctrl+Break and a closed
// window wait for the write under way, then restore them too. Off a console, the text is the
// plain text of console_text, in UTF-8.

namespace platform {

namespace {

constexpr wchar_t blink_on[] = L"\x1b[5m";
constexpr wchar_t blink_off[] = L"\x1b[25m";

struct console_state {
  HANDLE handle = nullptr;
  bool console = false;  // a console, written as Unicode; elsewhere plain lines in UTF-8
  bool colours = false;  // the screen clear and the colours are written
  WORD attributes = 0;   // the console's own
  DWORD mode = 0;        // the console's own output mode
};

console_state console{};
CRITICAL_SECTION writing;    // held while a write is under way on the console
int current_attribute = -1;  // none set yet: the console's own attributes

}  // namespace

void console_detail::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    // Console output has no failure the run could act on.
    if (WriteFile(console.handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                  nullptr) == 0 ||
        written == 0) {
      return;
    }
    bytes.remove_prefix(written);
  }
}

namespace {

void write_console(std::wstring_view text) {
  DWORD written = 0;
  WriteConsoleW(console.handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void restore_console() {
  SetConsoleTextAttribute(console.handle, console.attributes);
  SetConsoleMode(console.handle, console.mode);
}

BOOL WINAPI restore_and_end(DWORD) {
  // The write under way ends first; the run never writes again, as the system's handler that
  // comes next ends the process.
  EnterCriticalSection(&writing);
  restore_console();
  return FALSE;
}

console_state find_console() {
  console_state found{};
  found.handle = GetStdHandle(STD_ERROR_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  // The console's own mode and attributes, put back after each write: one whose screen buffer
  // cannot be read is written as plain text.
  found.console = standard_streams().error.terminal &&
                  GetConsoleMode(found.handle, &found.mode) != 0 &&
                  GetConsoleScreenBufferInfo(found.handle, &info) != 0;
  if (!found.console) return found;
  found.attributes = info.wAttributes;
  found.colours = standard_streams().colours;
  if (found.colours) {
    InitializeCriticalSection(&writing);
    // Without the handler a Ctrl+C still ends the run; only the restore would be missing.
    SetConsoleCtrlHandler(restore_and_end, TRUE);
  }
  return found;
}

// Writes `text` in the text attribute `attribute`, then restores the console's own.
void write_in_colour(const std::wstring& text, int attribute) {
  EnterCriticalSection(&writing);
  const WORD colour = static_cast<WORD>((console.attributes & 0xF0) | (attribute & 0x0F));
  SetConsoleTextAttribute(console.handle, colour);
  const bool blinking = (attribute & dos::blink) != 0 &&
                        SetConsoleMode(console.handle, console.mode | ENABLE_PROCESSED_OUTPUT |
                                                           ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  // Each sequence goes in a write of its own: Wine's console drops the character that follows
  // one in the same write.
  if (blinking) write_console(blink_on);
  write_console(text);
  if (blinking) write_console(blink_off);
  restore_console();
  LeaveCriticalSection(&writing);
}

}  // namespace

void set_up_console() { console = find_console(); }

void clrscr() {
  if (!console.colours) return;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(console.handle, &info) == 0) return;
  // The window, as the PC's screen: the lines scrolled out of it stay.
  const COORD top{0, info.srWindow.Top};
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) *
                      static_cast<DWORD>(info.srWindow.Bottom - info.srWindow.Top + 1);
  DWORD done = 0;
  FillConsoleOutputCharacterW(console.handle, L' ', cells, top, &done);
  FillConsoleOutputAttribute(console.handle, console.attributes, cells, top, &done);
  SetConsoleCursorPosition(console.handle, top);
}

void textcolor(int attribute) { current_attribute = attribute; }

void cputs(const dos::formatted_text& text, dos::severity severity) {
  if (!console.console) {
    console_detail::write_plain(text, severity);
    return;
  }
  const std::wstring shown = to_wide(dos::console_form(text, true, dos::printable_utf8_name));
  if (console.colours && current_attribute >= 0) {
    write_in_colour(shown, current_attribute);
  } else {
    write_console(shown);
  }
}

}  // namespace platform
