#pragma once

// The member files that the command line's patterns find.

#include <map>
#include <string>
#include <vector>

#include "pkzip/files.h"
#include "platform/directory.h"

// The directories pkzip works in, by their paths as given ("logs/"; empty for the current one),
// each open.
using directory_map = std::map<std::string, platform::directory>;

// Every plain file that a pattern ("logs/01*.*", "logs/010126.LOG") matches, in the order of
// their names; a later pattern's file of the same name wins. Each directory is read once, however
// many patterns name it, and a pattern without a "*" is looked up, not matched against every name.
// A pattern that matches nothing is reported, and the others go on. When a directory's listing
// cannot be read, at its start or at any later read, stops pkzip, naming `archive`: a member
// missed so is never taken for one that does not exist.
std::vector<member_file> find_members(const std::string& archive,
                                      const std::vector<std::string>& patterns,
                                      const directory_map& directories);
