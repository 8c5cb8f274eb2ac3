#pragma once

// What platform's own Windows sources know of an open directory and its files, beside what they
// share with the system sources of pkzip (directory_access-win32.h).

#include <windows.h>

#include "platform/directory_access-win32.h"
#include "platform/file_deletion.h"

namespace platform {

struct directory_state {
  HANDLE handle;
};

// The stamp of the plain file open in `handle`, of which GetFileInformationByHandle gave `info`,
// its times made nanoseconds since 1970 as on POSIX systems; its change time, which `info` does not
// hold, is asked for besides. False, with the system's error code for GetLastError, when it cannot
// be had.
bool stamp_of_open_file(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& info, file_stamp& stamp);

}  // namespace platform
