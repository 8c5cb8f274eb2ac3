#include "pkzip/outcome.h"

#include <cstring>

#include "pkzip/messages.h"

outcome fail(const target& t, const std::string& why) {
  say_error(t.place.archive + ": " + why);
  return outcome::failed;
}

outcome cannot_write(const target& t, int error) {
  return fail(t, "cannot write in " + shown_directory(t.directory) + ": " + std::strerror(error));
}

outcome cannot_read(const target& t, const member_file& file, int error) {
  return fail(t, "cannot read " + file.path + ": " + std::strerror(error));
}
