#pragma once

// libzip over an archive that a program has open: the source through which libzip reads the
// archive's bytes, read ahead of libzip's small reads, and the archive's owner. Shared by tevrask's
// read-back and pkzip, which each open the archive their own way.

#include <zip.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct zip_discarder {
  void operator()(zip_t* za) const { zip_discard(za); }
};
// An archive open in libzip, discarded when it goes: nothing that was not written is written.
using unique_zip = std::unique_ptr<zip_t, zip_discarder>;

// Reads up to `length` bytes of the archive from `at` into `data`; returns how many (0 at its
// end), or -1 with `error` set to the system's error code (an errno value).
using archive_reader_at =
    std::function<std::int64_t(std::uint64_t at, void* data, std::uint64_t length, int& error)>;

// The bytes of an archive of `size` bytes as libzip reads them, through `read` (empty for no
// archive, which has no bytes), from libzip's position `read_at`, at least `ahead_size` bytes a
// read: as much as the reader's next reads will take before they go elsewhere in the archive.
struct archive_bytes {
  archive_reader_at read;
  std::uint64_t size = 0;
  std::size_t ahead_size = 0;
  std::uint64_t read_at = 0;
  std::string ahead{};  // the archive's bytes from `ahead_at` on, read ahead of libzip's reads
  std::uint64_t ahead_at = 0;
};

// zip_open_from_source(source, flags, error), but memory that runs out as libzip looks for the
// central directory, which libzip names "Not a zip archive", is named as such in `error`.
zip_t* open_from_source(zip_source_t* source, int flags, zip_error_t* error);

// True when the libzip failure `error` is memory that ran out: libzip's own, that of a source
// under it, or zlib's, which libzip hands on with zlib's code.
bool out_of_memory(const zip_error_t* error);

// Reads up to `length` bytes of the archive from `at` into `data`, through what was read ahead,
// and reads ahead for a read shorter than `bytes.ahead_size`: libzip reads a central directory
// entry by entry, a local header so too, and an entry's data in pieces, and each is then a copy and
// not a system call. Returns how many (fewer only at the archive's end), or -1 with `error` set as
// `bytes.read` sets it. libzip's position stays.
std::int64_t read_bytes(archive_bytes& bytes, std::uint64_t at, void* data, std::uint64_t length,
                        int& error);

// Moves `at`, a position in `size` bytes, as libzip's seek command in `data` asks; false, with
// `error` set, when that is outside them.
bool seek_within(std::uint64_t& at, std::uint64_t size, void* data, zip_uint64_t length,
                 zip_error_t& error);

// Answers the commands of libzip's source function that read the archive (open, read, seek,
// tell, stat, close, free, error, and supports: those), for the source over `bytes` whose
// failures are set in `error`: zip_source_function_create(FUNCTION, STATE, ...) with a FUNCTION
// that gives its STATE's `bytes` and `error` to this one. A seek outside the archive, where the
// central directory of a damaged archive can send libzip, fails as a read past its end, which it
// is, rather than as libzip's invalid argument.
zip_int64_t read_command(archive_bytes& bytes, zip_error_t& error, void* data, zip_uint64_t length,
                         zip_source_cmd_t command);
