#pragma once

// pkzip's words on standard error: its errors and warnings, its stop, and the messages that more
// than one of its steps says.

#include <string>

// Writes "pkzip: TEXT" and a line end on standard error, the names in TEXT printable on a
// terminal and the system's bytes off one (platform::shown_on). On the system's journal an error
// line begins with the error priority "<3>" and a warning with the warning priority "<4>".
void say_error(const std::string& text);
void say_warning(const std::string& text);

// Says the error `text` as say_error does, then `after` as it is (the usage text after a bad
// command line), and ends pkzip at once with exit status 1. Every stop of pkzip whose message is
// said where it stops ends here.
[[noreturn]] void stop(const std::string& text, const char* after = "");

// The message that the directory `directory` (as the command line gives it) cannot be read, for
// the system's reason `error` (an errno value), in the update of the archive `archive`.
std::string unreadable_directory(const std::string& archive, const std::string& directory,
                                 int error);

// A directory as messages name it: as the command line gives it ("logs/"), "." for the current
// one (an empty directory part).
std::string shown_directory(const std::string& directory);
