#include "pkzip/outcome.h"

#include <cstring>

#include "pkzip/hidden_files.h"
#include "pkzip/messages.h"
#include "platform/path.h"

namespace {

// The archive's lock file as messages name it ("logs/.JANLOG.ZIP.lock").
std::string lock_path(const target& t) {
  return platform::join_path(t.directory, lock_file_name(t.name));
}

}  // namespace

outcome fail(const target& t, const std::string& why) {
  say_error(t.place.archive + ": " + why);
  return outcome::failed;
}

outcome refuse_entry(const target& t, const std::string& entry, const std::string& why) {
  return fail(t, entry + ": " + why + ", not replaced");
}

outcome cannot_write(const target& t, int error) {
  return fail(t, "cannot write in " + shown_directory(t.directory) + ": " + std::strerror(error));
}

outcome cannot_write_archive(const target& t, int error) {
  return fail(t, "cannot write: " + std::string(std::strerror(error)));
}

outcome cannot_read(const target& t, const member_file& file, int error) {
  return fail(t, "cannot read " + file.path + ": " + std::strerror(error));
}

outcome refuse_link(const target& t) { return fail(t, "is a symbolic link, not replaced"); }

outcome refuse_read_only(const target& t) { return fail(t, "is read-only, not replaced"); }

outcome not_plain_file(const target& t) { return fail(t, "not a plain file"); }

outcome cannot_open_lock_file(const target& t, int error) {
  return fail(t, "cannot open its lock file " + lock_path(t) + ": " + std::strerror(error));
}

outcome lock_file_not_a_file(const target& t) {
  return fail(t, "its lock file " + lock_path(t) + " is not a file");
}

outcome cannot_lock(const target& t, int error) {
  return fail(t, "cannot lock " + lock_path(t) + ": " + std::strerror(error));
}

outcome no_random_name(const target& t, int error) {
  return fail(t, "no random name for the new archive: " + std::string(std::strerror(error)));
}

outcome every_name_taken(const target& t) {
  return fail(t, "cannot write in " + shown_directory(t.directory) +
                     ": every name tried for the new archive was taken");
}

outcome member_not_plain_file(const target& t, const member_file& file) {
  return fail(t, file.path + " is not a plain file");
}

outcome refuse_unreadable_member(const target& t, const member_file& file) {
  return fail(t, file.path + " may not be read by the archive's owner, not replaced");
}
