#pragma once

// What file_output-posix.cpp asks of the system that each POSIX system gives its own way, defined
// in the source of the system built for (file_output-linux.cpp): the looks at a name that open
// neither what it holds nor the link it is.

#include <string>

namespace platform {

// As many symbolic links as the system itself follows in one path.
extern const int links_in_a_path;

// Opens `name` in the directory `dir` for a look at what it is (fstat), its link not followed:
// opened neither for reading nor for writing, so that no FIFO waits and no device acts, whoever
// put it there, and a link is opened itself. -1, with errno set, when it cannot be.
int open_for_look(int dir, const char* name);

// Reads the target of the symbolic link that open_for_look opened at `fd`: of that link itself,
// whatever its name holds by now. False, with errno set, when it cannot be read.
bool read_looked_link(int fd, std::string& target);

// Opens the directory `path` of `dir` only to look names up in it, for which its search
// permission is enough; -1, with errno set, when it cannot be.
int open_for_lookups(int dir, const char* path);

}  // namespace platform
