#pragma once

// The update of an archive with its member files.

#include <vector>

#include "pkzip/files.h"

// How an update ended: the archive holds every file; it holds every file but those left out
// (each reported); or it failed (reported), the archive left as it was.
enum class update_result { complete, members_left_out, failed };

// Adds `files` to the archive, created when missing (a file of no bytes counts as an archive with
// no entries). A file is unchanged, and keeps its entry as it is, when it has one entry of its
// name at the archive's top, of its size and of its modification time at the finest precision
// that the entry holds; any other is added, or replaces every entry of its name at the top, exact
// or in DOS case folding (but those of another of `files`), compressed at `level` (0 stores it),
// with the file's times and mode; one whose entry libzip cannot decompress is stored again too,
// but for an encrypted one, and an unchanged one whose mode is not its entry's gives the entry its
// mode. Every other entry is kept. Runs on one archive take turns on its lock file, ".NAME.lock"
// beside it, which stays. The new archive is written beside the old one, each member read once
// and compressed into a scratch file beside it first (packing.h), flushed to disk and only then
// put in its place, so a failure or a kill at any moment leaves the old archive as it was;
// nothing is put at the archive's name before that. An archive in which nothing changes is not
// written; an archive name that is a symbolic link is refused. Reports each file on standard output
// and each failure on standard error, naming the archive, names printable on a terminal
// (platform::shown_on). A file that cannot be read, or that the archive's owner may not read, is
// left out: it keeps its entries as they were (none if it had none), and the others go in.
update_result update_archive(const archive_place& place, const std::vector<member_file>& files,
                             int level);
