#pragma once

namespace platform {

// Takes an exclusive lock on `directory` (from open_directory; -1, a directory that could not be
// opened, is not locked), waiting silently while another process holds it, and keeps it until
// this process ends, however it ends; programs this process starts do not inherit it.
void lock_directory(int directory);

}  // namespace platform
