/*
 * Turns each failure of an update into one reported line and an outcome for the caller to pass on.
 * The functions go through the fail template, which puts the archive's name first and gives
 * outcome::failed; the two that leave a member out return outcome::left_out instead. None of them
 * ends pkzip, so the caller can still release what it holds.
 */
#include "pkzip/outcome.h"

#include <cstring>

#include "pkzip/hidden_files.h"
#include "platform/path.h"

namespace {

// The archive's lock file as messages name it ("logs/.JANLOG.ZIP.lock").
std::string lock_path(const target& t) {
  return platform::join_path(t.directory, lock_file_name(t.name));
}

}  // namespace

outcome fail(const target& t, const std::string& reason) {
  // Three arguments select the template, not this function again.
  return fail(t, messages::archive_failed, reason.c_str());
}

outcome cannot_write(const target& t, int error) {
  // The temporary string lives until the whole call has returned, so its pointer holds while the
  // line is written.
  return fail(t, messages::cannot_write_in, shown_directory(t.directory).c_str(),
              std::strerror(error));
}

outcome cannot_write_archive(const target& t, int error) {
  return fail(t, messages::cannot_write, std::strerror(error));
}

outcome cannot_read(const target& t, const member_file& file, int error) {
  // The outcome::failed that this gives is dropped, since the update goes on without the member.
  fail(t, messages::member_left_out, file.path.c_str(), std::strerror(error));
  return outcome::left_out;
}

outcome refuse_link(const target& t) { return fail(t, messages::symbolic_link); }

outcome refuse_read_only(const target& t) { return fail(t, messages::read_only); }

outcome not_plain_file(const target& t) { return fail(t, messages::not_plain_file); }

outcome cannot_open_lock_file(const target& t, int error) {
  return fail(t, messages::lock_file_not_opened, lock_path(t).c_str(), std::strerror(error));
}

outcome lock_file_not_a_file(const target& t) {
  return fail(t, messages::lock_file_not_a_file, lock_path(t).c_str());
}

outcome cannot_lock(const target& t, int error) {
  return fail(t, messages::not_locked, lock_path(t).c_str(), std::strerror(error));
}

outcome no_random_name(const target& t, int error) {
  return fail(t, messages::no_random_name, std::strerror(error));
}

outcome every_name_taken(const target& t) {
  return fail(t, messages::every_name_taken, shown_directory(t.directory).c_str());
}

// Fails the whole update, unlike a member that cannot be read.
outcome member_not_plain_file(const target& t, const member_file& file) {
  return fail(t, messages::member_not_plain_file, file.path.c_str());
}

outcome refuse_unreadable_member(const target& t, const member_file& file) {
  fail(t, messages::member_unreadable_to_owner, file.path.c_str());
  return outcome::left_out;
}
