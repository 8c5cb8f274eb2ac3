#pragma once

// What archive_file-posix.cpp asks of the system that each POSIX system gives its own way, defined
// in the source of the system built for (archive_file-linux.cpp).

// Renames `from` to `to` in the directory `dir` only when nothing is at `to`, as one step. Returns
// 0, or the system's error code (an errno value): EEXIST when something is there, EINVAL when the
// system or its file system cannot rename so, which a link to the free name then does.
int rename_to_free_name(int dir, const char* from, const char* to);
