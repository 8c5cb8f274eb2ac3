#pragma once

// What command-posix.cpp asks of the system that each POSIX system gives its own way, defined in
// the source of the system built for (command-linux.cpp).

#include <string>

namespace platform {

// The path of the running program as the system tells it, absolute, its symbolic links resolved;
// empty when the system cannot tell it (Linux without /proc).
std::string running_program();

}  // namespace platform
