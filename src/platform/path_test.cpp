/*
 * Checks join_path and split_path on cases whose results are the same on every system once native
 * has put the system's separator into the paths.
 */
#include "platform/path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The cases are written with "/" and tried with the system's own separator.
std::string native(std::string path) {
  for (char& c : path) {
    if (c == '/') c = platform::separator;
  }
  return path;
}

TEST(path, a_name_joins_its_directory_with_one_separator) {
  struct join_case {
    const char* directory;
    const char* name;
    const char* want;
  };
  // An empty directory adds no separator, so the name stays relative; an empty name still leaves
  // the directory with its separator. The doubled slash of "logs//" is kept, not reduced to one.
  const join_case cases[] = {
      {"logs", "JANLOG.ZIP", "logs/JANLOG.ZIP"},
      {"logs/", "JANLOG.ZIP", "logs/JANLOG.ZIP"},
      {"", "JANLOG.ZIP", "JANLOG.ZIP"},
      {"/", "pkzip", "/pkzip"},
      {"/usr/bin", "pkzip", "/usr/bin/pkzip"},
      {"logs//", "A", "logs//A"},
      {"logs", "", "logs/"},
  };
  for (const join_case& c : cases) {
    EXPECT_EQ(platform::join_path(native(c.directory), c.name), native(c.want))
        << c.directory << " " << c.name;
  }
}

TEST(path, a_path_splits_after_its_last_separator) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"logs/01*.*", "logs/", "01*.*"},
      {"01*.*", "", "01*.*"},
      {"/sbbs/data/logs/JANLOG.ZIP", "/sbbs/data/logs/", "JANLOG.ZIP"},
      {"logs/", "logs/", ""},
      {"/", "/", ""},
      {"", "", ""},
  };
  for (const auto& [path, directory, name] : cases) {
    // The converted path needs a variable of its own: the parts are views into it, and a temporary
    // would be gone before they are compared.
    const std::string given = native(path);
    const platform::path_parts parts = platform::split_path(given);
    EXPECT_EQ(parts.directory, native(directory)) << path;
    EXPECT_EQ(parts.name, name) << path;
  }
}

}  // namespace
