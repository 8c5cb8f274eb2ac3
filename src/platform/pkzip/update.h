#pragma once

#include <string>
#include <vector>

// A file to put into an archive: its bare name, which is the entry's name, in a directory opened
// with platform::open_directory. It is always opened without following a symbolic link.
struct member_file {
  std::string name;
  int directory;
};

// Adds `files` to `archive`, created when missing: a file whose size and CRC-32 equal those of the
// entry of the same name keeps that entry as it is; any other replaces that entry or is added,
// compressed at `level` (0 stores it), with the file's modification time. Every other entry is
// kept. The archive file is locked for the whole update, so that runs on one archive take turns;
// the new archive is written beside the old one, flushed to disk and only then renamed over it,
// so a failure or a kill at any moment leaves the old archive as it was. An archive in which
// nothing changes is not written. Reports each file on standard output and each failure on
// standard error; returns true when the archive holds every file.
bool update_archive(const std::string& archive, const std::vector<member_file>& files, int level);
