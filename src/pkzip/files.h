#pragma once

// The files an update works on: the members, and the archive's place.

#include <string>

#include "platform/directory.h"

// A file to put into an archive: its bare name, which is the entry's name, in an open directory.
struct member_file {
  std::string name;
  std::string path;  // as messages name it: the directory as the pattern gave it, and the name
  // A pointer, so that a later pattern's file of the same name can take an earlier one's place.
  const platform::directory* directory;
};

// The archive as the command line names it ("logs/JANLOG.ZIP") and its directory, open, in which
// all the work is done.
struct archive_place {
  std::string archive;
  const platform::directory& directory;
};
