#pragma once

// The deletion of plain files in an open directory, and the looks at them that come before.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/directory.h"

namespace platform {

// What a file was when it was looked at: which file it is, and what a change to it changes. A
// write sets its change time (on Windows its ChangeTime), and so does its modification time set
// back after the write; a file put at its name is another file.
struct file_stamp {
  std::int64_t size = -1;  // -1: there was no plain file of that name
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;  // the change time, of the last change to the file's data or status
  file_identity identity{};
  bool operator==(const file_stamp&) const = default;
};

// The stamp of the plain file `name` in the directory `dir`, its symbolic link not followed; the
// stamp of size -1 when there is no plain file of that name; nothing when the system could not
// look at it.
std::optional<file_stamp> stamp_file(const directory& dir, const std::string& name);

// The name of the file `name` of the directory `dir`, of any type, as it is on the disk: on
// Windows, which finds a name whatever its case, in the case of the file found. Nothing when there
// is no file of that name; `name` itself when the system could not look at it, so that its
// deletion is tried and its failure reported.
std::optional<std::string> name_on_disk(const directory& dir, const std::string& name);

// What a deletion came to: the file deleted, or why it was left.
enum class removal {
  removed,
  changed,        // not the file that was stamped, as it was then (remove_unchanged)
  read_only,      // a plain file that its owner may not write; on Windows, one with the attribute
  no_plain_file,  // a directory, a symbolic link or another special file
  failed,         // the system did not look at it or did not delete it; `error` says why
};
struct deletion {
  removal outcome;
  int error = 0;  // removal::failed: the system's reason, as an errno value
  bool operator==(const deletion&) const = default;
};

// Deletes the plain file `name` in the directory `dir`. Unlike the C library's remove, it never
// deletes a directory, a symbolic link or any other special file, nor a read-only file (one whose
// owner may not write it; on Windows, one with the read-only attribute), even for root or an
// administrator. On Windows the file is deleted through the handle that it was looked at with.
deletion remove(const directory& dir, const std::string& name);

// What became of a file that need not be there.
struct present_removal {
  std::string name;  // as it is on the disk (see name_on_disk)
  deletion removed;
};

// As remove, for a file that need not be there: nothing when there is no file of that name, of any
// type, as name_on_disk says; otherwise its name on the disk and what became of it. One that the
// system could not look at is not deleted.
std::optional<present_removal> remove_present(const directory& dir, const std::string& name);

// What remove would make of the file `name` in the directory `dir`, now, by the same look that it
// takes before it deletes one (removal::removed: it would delete it); nothing is deleted.
deletion deletability_of(const directory& dir, const std::string& name);

// As remove, but only when the file is still the one that `expected` stamps, as it was then, at
// the last look before it is deleted; removal::changed, and the file left, when it is not.
deletion remove_unchanged(const directory& dir, const std::string& name,
                          const file_stamp& expected);

// True when the file `name` of `dir` is a plain file that is not the one `expected` stamps, as it
// was then; false when it is, and when there is no plain file of that name or the system could
// not look at it, whose deletion then fails.
bool changed_since(const directory& dir, const std::string& name, const file_stamp& expected);

}  // namespace platform
