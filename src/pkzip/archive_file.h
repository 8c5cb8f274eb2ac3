#pragma once

// The archive file's life on disk, as the system keeps it: its lock, the archive as it is read,
// the new copy written beside it and put in its place, and the member files read into it. All of
// it is done in the archive's or the member's open directory. A function that returns an outcome
// has reported its failure itself; one that hands back an error code leaves that to its caller.

#include <cstdint>
#include <vector>

#include "pkzip/files.h"
#include "pkzip/outcome.h"
#include "platform/file_identity.h"
#include "platform/handle.h"

// Each is closed when it goes; a copy that was not put in place is removed then too.
struct lock_state;
struct archive_state;
struct copy_state;
struct member_state;
using archive_lock = platform::handle<lock_state>;
using archive_read = platform::handle<archive_state>;
using archive_copy = platform::handle<copy_state>;
using member_read = platform::handle<member_state>;

// Done when the archive's name is free or names a plain file; otherwise reports a symbolic link
// or other file at it. Makes nothing, so that a refused archive leaves nothing behind.
outcome check_archive_name(const target& t);

// Opens the archive's lock file, ".NAME.lock" beside it, created when missing and never removed,
// and waits for its lock, held until `lock` goes. A retry when the lock file was removed or
// replaced while this run waited: the lock taken locks nobody out.
outcome lock_archive(const target& t, archive_lock& lock);

// Opens the archive as it is now, a symbolic link not followed; leaves `archive` empty when there
// is none. Refuses a symbolic link or anything else but a plain file.
outcome open_archive(const target& t, archive_read& archive);

// The size of the archive as it was opened; 0 for none.
std::uint64_t archive_size(const archive_read& archive);

// Reads up to `length` bytes of the archive from `at` into `data`; returns how many (0 at its
// end), or -1 with `error` set to the system's error code (an errno value).
std::int64_t read_archive(const archive_read& archive, std::uint64_t at, void* data,
                          std::uint64_t length, int& error);

// Removes the hidden copies that killed runs left beside the archive, leaving those of live runs;
// one that cannot be removed waits for the next update. Called with the archive locked.
void remove_leftovers(const target& t);

// The members that the new archive holds, noted as each is found unchanged at its look or is
// opened: whom they let read them is what create_copy narrows the archive's access to.
struct access_state;
using members_access = platform::handle<access_state>;

// Refuses to replace an archive `old` that is read-only (its owner may not write it, on Windows its
// read-only attribute) or that this run may not write; done when there is none.
outcome check_replaceable(const target& t, const archive_read& old);

// Creates the new archive's hidden copy beside it, ".NAME.XXXXXX" with a random suffix, never a
// file that was there before. First refuses, as check_replaceable does, to replace `old`.
// The copy never gives more access than the archive and its members: on Unix it keeps `old`'s
// ACL, and its owner and group where this run may give them; its owner may read and write it, and
// of the group's and others' permission bits it has those that the archive `old` (or, when there
// is none, a new file) and every member of `members` give; and none of its entries gives read to
// anyone whom a member's owner, group, permission bits or ACL may deny it (access-posix.h), the
// named entries that all members share carried into its ACL. A member that the archive's owner
// may not read, or whose access cannot be read (the access of the members noted at their looks
// is read first), is reported, counts for none of that, and is added to `left_out`: it keeps its
// entries as they were. On Windows it keeps `old`'s DACL, or a new one inherits its folder's.
outcome create_copy(const target& t, const archive_read& old, members_access& members,
                    archive_copy& copy, std::vector<const member_file*>& left_out);

// Writes the `length` bytes of `data` into the copy at `at`; false with `error` set to the
// system's error code (an errno value) when not all of them could be written.
bool write_copy(const archive_copy& copy, std::uint64_t at, const void* data, std::uint64_t length,
                int& error);

// Flushes the copy, its data and its mode, to disk; false with `error` set as for write_copy.
bool flush_copy(const archive_copy& copy, int& error);

// Creates a scratch file beside the archive, with a copy's name and held as a copy is (so that
// what a killed run left is a leftover that the next update removes), and removed when `scratch`
// goes: the members' compressed data is written into it (write_copy) before any of it goes into
// the new copy.
outcome create_scratch(const target& t, archive_copy& scratch);

// Reads up to `length` bytes of the copy or scratch file from `at` into `data`; returns how many
// (0 at its end), or -1 with `error` set to the system's error code (an errno value).
std::int64_t read_copy(const archive_copy& copy, std::uint64_t at, void* data, std::uint64_t length,
                       int& error);

// Puts the flushed copy at the archive's name: over the archive `old` if it is still the one
// there, or, when there was none, only at a free name, so never over an archive that another
// program put there meanwhile (a retry then). `old` is not read after it.
outcome put_in_place(const target& t, const archive_read& old, archive_copy& copy);

// A time of a file, as finely as the system keeps it (to the nanosecond on Linux, to 100 ns on
// Windows): the seconds since 1970-01-01 00:00:00 UTC and the nanoseconds past them.
struct file_time {
  std::int64_t seconds;
  std::uint32_t nanoseconds;  // below 1,000,000,000
};

// What the ZIP logic needs of a member file's status when it was opened.
struct member_status {
  std::uint64_t size;
  file_time modified;
  file_time accessed;
  // Its creation time; on Unix, which keeps none on every file system, its last status change.
  file_time created;
  std::uint32_t mode;  // the file type and permission bits, as Unix writes them (0100644)
};

// What a look at a member's name saw, without opening it: its status, and which file it is.
struct member_look {
  member_status status;
  platform::file_identity identity;
};

// Looks at `file` as its name is now, a symbolic link not followed, and refuses anything but a
// plain file as open_member does. On Unix it is one look at the name in its open directory, which
// opens nothing; Windows tells a file's identity only through a handle, opened and closed here.
outcome look_at_member(const target& t, const member_file& file, member_look& look);

// True when the file looked at is the archive `archive` itself; false when there is no archive.
bool is_archive(const member_look& look, const archive_read& archive);

// Opens `file` for reading, a symbolic link not followed; refuses anything but a plain file.
outcome open_member(const target& t, const member_file& file, member_read& member);

// Notes `file`, found unchanged at its look, as a member of the new archive in `members`. On Unix
// its access is read only when an archive is written (create_copy), as the file is then, so that
// a night with nothing new costs nothing more.
void note_member(members_access& members, const member_file& file);

// Notes the open member `member` (`file`) as a member of the new archive in `members`, with its
// access as it is open; reports a failure to read that.
outcome note_member(const target& t, members_access& members, const member_file& file,
                    const member_read& member);

// The member's status as it was when it was opened.
member_status status_of(const member_read& member);

// Which file the open member is.
platform::file_identity identity_of(const member_read& member);

// True when the member is the archive `archive` itself; false when there is no archive.
bool is_archive(const member_read& member, const archive_read& archive);

// Reads up to `length` bytes of the member into `data`, on from the last read; returns how many
// (0 at its end), or -1 with `error` set to the system's error code (an errno value).
std::int64_t read_member(const member_read& member, void* data, std::uint64_t length, int& error);
