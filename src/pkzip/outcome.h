#pragma once

// How each step of an update ends, and the failures that its steps report.

#include <string>

#include "pkzip/files.h"
#include "pkzip/messages.h"

// How a step of an update ends: done, failed (the failure reported), lost a race with another
// program (the archive, its lock file or a member replaced meanwhile), after which the update
// starts again, or, for a step on one member, left that member out (reported): it keeps its
// entries as they were, and the update goes on with the others.
enum class outcome { done, failed, retry, left_out };

// The archive being updated, with the names that messages give it.
struct target {
  const archive_place& place;
  std::string name;       // the archive's bare name
  std::string directory;  // its directory as the command line gives it ("logs/"), or empty
};

// Reports the line `line` (pkzip/messages.h), which names the archive first, with the values
// after it; returns outcome::failed.
template <typename... taken, typename... given>
outcome fail(const target& t, const message<const char*, taken...>& line, const given&... value) {
  say(line, t.place.archive.c_str(), value...);
  return outcome::failed;
}

// Reports that the archive cannot be had for `reason`, the system's or libzip's; returns
// outcome::failed.
outcome fail(const target& t, const std::string& reason);

// Reports that nothing can be written in the archive's directory, for the system's reason
// `error` (an errno value); returns outcome::failed.
outcome cannot_write(const target& t, int error);

// Reports that the archive may not be written by this run, for the system's reason `error` (an
// errno value); returns outcome::failed.
outcome cannot_write_archive(const target& t, int error);

// Reports that `file` cannot be read, for the system's reason `error` (an errno value), and is
// left out; returns outcome::left_out.
outcome cannot_read(const target& t, const member_file& file, int error);

// The failures of the archive file's life that every system reports in the same words; `error`
// is the system's reason, an errno value. Each returns outcome::failed.
outcome refuse_link(const target& t);       // the archive's name is a link, which is never followed
outcome refuse_read_only(const target& t);  // its owner may not write it: it is protected
outcome not_plain_file(const target& t);
outcome cannot_open_lock_file(const target& t, int error);
outcome lock_file_not_a_file(const target& t);
outcome cannot_lock(const target& t, int error);
outcome no_random_name(const target& t, int error);
outcome every_name_taken(const target& t);
outcome member_not_plain_file(const target& t, const member_file& file);
// Reports that the archive's owner may not read `file`, which is left out; returns
// outcome::left_out.
outcome refuse_unreadable_member(const target& t, const member_file& file);
