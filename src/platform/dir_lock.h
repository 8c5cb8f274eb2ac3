#pragma once

namespace platform {

// Takes an exclusive lock on `directory` (from open_directory), waiting silently while another
// process holds it, and keeps it until this process ends, however it ends; programs this process
// starts do not inherit it.
void lock_directory(int directory);

// Takes the lock of lock_directory if no other process holds it; false, without waiting, when
// another does.
bool try_lock_directory(int directory);

}  // namespace platform
