#pragma once

// The update of an archive with its member files.

#include <vector>

#include "pkzip/files.h"

// Adds `files` to the archive, created when missing (a file of no bytes counts as an archive with
// no entries). A file is unchanged, and keeps its entry as it is, when it is of the size of the
// entry of its name and of its modification time at the finest precision that the entry holds;
// any other replaces that entry or is added, compressed at `level` (0 stores it), with the file's
// times and mode. Every other entry is kept. Runs on one archive take turns on its lock file,
// ".NAME.lock" beside it, which stays. The new archive is written beside the old one, flushed to
// disk and only then put in its place, so a failure or a kill at any moment leaves the old archive
// as it was; nothing is put at the archive's name before that. An archive in which nothing changes
// is not written; an archive name that is a symbolic link is refused. Reports each file on
// standard output and each failure on standard error, naming the archive, names printable on a
// terminal (platform::shown_on); returns true when the archive holds every file.
bool update_archive(const archive_place& place, const std::vector<member_file>& files, int level);
