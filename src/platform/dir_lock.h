#pragma once

#include "platform/directory.h"

namespace platform {

// Takes an exclusive lock on the directory `dir`, waiting silently while another
// process holds it, and keeps it until this process ends, however it ends; programs this process
// starts do not inherit it.
void lock_directory(const directory& dir);

// Takes the lock of lock_directory if no other process holds it; false, without waiting, when
// another does.
bool try_lock_directory(const directory& dir);

}  // namespace platform
