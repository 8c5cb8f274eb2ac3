#pragma once

namespace platform {

// Sets up the standard output stream: unbuffered when it is a terminal, so that its text stands
// before any console message that follows, and fully buffered otherwise. It is flushed whenever
// the process ends through exit or a return from main.
void open_standard_output();

// Writes formatted text on the standard output stream; lines end in "\n" alone.
[[gnu::format(printf, 1, 2)]] void printf(const char* format, ...);

}  // namespace platform
