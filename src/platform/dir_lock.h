#pragma once

#include <string>

namespace platform {

// Takes an exclusive lock on the directory `path`, waiting silently while another process holds
// it, and keeps it until this process ends, however it ends; programs this process starts do not
// inherit it. A directory that cannot be opened is not locked.
void lock_directory(const std::string& path);

}  // namespace platform
