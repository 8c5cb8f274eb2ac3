#pragma once

// The log directory's lock, by which runs on one directory take turns.

#include "platform/directory.h"

namespace platform {

// What an attempt to take the directory's lock came to.
enum class lock_outcome { taken, held_by_another, failed };
struct lock_result {
  lock_outcome outcome;
  int error = 0;  // when failed, the system's reason as an errno value
};

// Takes an exclusive lock on the directory `dir`, waiting silently while another process holds
// it, and keeps it until this process ends, however it ends; programs this process starts do not
// inherit it. It creates nothing, in the directory or elsewhere on the disk. Taken, or failed when
// the system cannot lock the directory (a file system without locks, say) or the wait fails; never
// held_by_another.
lock_result lock_directory(const directory& dir);

// Takes the lock of lock_directory if no other process holds it; held_by_another, without
// waiting, when another does, and failed as lock_directory fails.
lock_result try_lock_directory(const directory& dir);

}  // namespace platform
