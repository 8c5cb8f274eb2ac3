#pragma once

// The three standard streams, made sure to be open before anything else is.

namespace platform {

// Opens the null device on each of standard input, output and error that is closed, so that no
// directory or file the program opens later takes a standard stream's place, and what is written
// there goes nowhere instead of into that file. Comes before the program opens anything. False
// when the null device cannot be opened: a standard stream may then still be closed.
bool open_standard_streams();

}  // namespace platform
