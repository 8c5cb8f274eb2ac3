/*
 * Renames within one directory, giving EEXIST instead of replacing a file.
 */
#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

#include "pkzip/archive_file-posix.h"

int rename_to_free_name(int dir, const char* from, const char* to) {
  return renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
}
