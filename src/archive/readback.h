#pragma once

// The read-back: whether a month's archive gives a file of the log directory back as it is, before
// the pruning deletes it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/directory.h"
#include "platform/file_deletion.h"

// What its month's archive says of a file of the log directory. The verdicts on what the archive
// holds come from the farthest from giving the file back to the nearest: of several entries of
// its name, the nearest one's is the file's.
enum class given_back {
  intact,           // an entry of its name, a plain file's, gives back exactly its bytes
  no_file,          // there is no plain file of that name to give back
  file_unreadable,  // the file cannot be opened or read: `reason`
  no_entry,         // the archive was read and holds no entry of its name
  special_entry,    // its entries are a symbolic link's, a directory's or another special file's
  other_name,       // its entry's local header names another file than the central directory does
  not_intact,       // its entries hold other bytes, or damaged ones
  archive_unreadable,  // the archive cannot be opened or read: `reason`
  encrypted,           // the entry that would give it back is encrypted: `entry`
  unknown_method,      // that entry is in a compression method that cannot be read: `entry`
};

struct readback {
  given_back verdict;
  std::optional<platform::file_stamp> stamp;  // the file's when it was read; none if it was not
  std::string reason{};  // the system's or libzip's words, for file_unreadable, archive_unreadable
  std::string entry{};   // the entry's name as stored, for encrypted, unknown_method
};

// The archives opened, and what each comparison reads into.
struct readback_state;
struct readback_closer {
  void operator()(readback_state* state) const;
};

// The monthly archives of the log directory as the pruning reads them back (`archive_readback
// archives{logdir, {}}`). Each is opened once, the first time a file of its month is read back,
// read only; so it is read after every archiver run of the run has ended. All are closed when it
// goes.
struct archive_readback {
  const platform::directory& logdir;
  std::unique_ptr<readback_state, readback_closer> state;  // made at the first read-back
};

// Reads the file `name` of the log directory, a day log or a logon list file, whose name begins
// with its month, and tells whether its month's archive gives it back: whether an entry named for
// it (see names_file), of its size, a plain file's (see plain_file_entry), whose local header
// names it as the central directory does, decompresses into the file's bytes, compared as both are
// read, and without error, its CRC-32 checking. The file is read without following a symbolic link
// and without waiting on it, once for each such entry until one gives it back. The file is opened
// before the archive: one that cannot be opened or read is file_unreadable, whatever the archive
// holds; otherwise an archive that cannot be opened is archive_unreadable, and an archive read is
// the nearest verdict of its entries of the file's name, no_entry when there are none.
readback read_back(archive_readback& archives, const std::string& name);

// Flushes the month's archive of the file `name`, read back before, to the disk with the log
// directory (platform::flush_to_disk), once a run: the first time it is asked for that archive,
// before a file that it gave back is deleted; later asks give that time's outcome. 0 when it was
// flushed, otherwise the system's error code as an errno value.
int flush_archive(archive_readback& archives, const std::string& name);

// True when an archive's entry named `entry` is one of the file `name`: it is the name byte for
// byte, or the same in DOS case folding (PKZIP on the PC stored names in upper case), or a path
// whose last part is such a name (as "logs/010126.LOG" of an archiver that keeps the directory).
bool names_file(std::string_view entry, std::string_view name);

// True when the external attributes `attributes` of an entry made on the system `opsys` (the
// high byte of its version made by) are a plain file's: on Unix, a mode (the high 16 bits) of a
// regular file or of no type, then no DOS directory attribute; on DOS and Windows, neither the
// directory nor the reparse point (link) attribute, and a Unix mode beside them, where 7-Zip marks
// one (0x8000), as on Unix. Other systems' attributes say nothing here.
bool plain_file_entry(std::uint8_t opsys, std::uint32_t attributes);
