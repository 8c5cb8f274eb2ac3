#include "archive/readback.h"

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <new>
#include <unordered_map>
#include <vector>

#include "archive/central_directory.h"
#include "archive/months.h"
#include "dos/wildcard.h"
#include "platform/file_input.h"
#include "zipio/archive_bytes.h"

// A month's archive file as libzip reads it: its bytes, read from the file as it was opened.
struct readback_archive_file {
  platform::input_file file;
  archive_bytes bytes;
  zip_error_t error{};
};

// A month's archive as it is read back: its entries by the key of their names' last parts, as the
// DOS wildcard folds names, and its central directory as read from its bytes. No archive when it
// cannot be opened, or its central directory cannot be read as libzip read it; then why.
struct readback_archive {
  std::unique_ptr<readback_archive_file> file;  // first, so that it outlives libzip's use of it
  unique_zip archive;
  std::vector<central_entry> central;  // by libzip's index
  std::unordered_multimap<std::string, std::uint64_t> by_key;
  std::string reason{};        // no archive: the system's or libzip's words
  std::optional<int> flushed;  // once flush_archive was asked: 0, or the failure's errno value
};

struct readback_state {
  std::map<std::string, readback_archive, std::less<>> opened;  // by the archive's name
  std::vector<char> buffers{};  // a piece of a file and one of its entry, for each comparison
};

void readback_closer::operator()(readback_state* state) const { delete state; }

namespace {

// What an entry of a file's name is to the file: given_back::intact when it gives it back, one of
// the verdicts on what the archive holds when it does not, or given_back::file_unreadable when the
// file could not be read. Other bytes include a size that is not the file's, no recorded size or
// CRC-32, a CRC-32 that fails and damaged data.
using entry_verdict = given_back;

// Memory that ran out under libzip, as `failure` says, is the run's stop, as anywhere else in it.
void stop_if_out_of_memory(const zip_error_t* failure) {
  if (out_of_memory(failure)) throw std::bad_alloc();
}

// The words of libzip's error `code` (ZIP_ER_...).
std::string zip_words(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string words = zip_error_strerror(&error);
  zip_error_fini(&error);
  return words;
}

constexpr std::size_t buffer_size = std::size_t{1} << 16;

// How much of an archive one read takes at least: an entry's local header and its data, for a day
// log of some ten kilobytes compressed, but not the entries after it, which are other days' (an
// archive holds a month's files in name order, the same day of year after year side by side, and
// the read-back takes them in the order of their dates): 64 KiB made the read-back of twenty years
// a tenth slower than stdio's buffered reads, 16 KiB a little faster.
constexpr std::size_t archive_ahead = std::size_t{1} << 14;

// The external attributes' parts: a Unix mode's file types, and the DOS and Windows attributes.
constexpr std::uint32_t unix_type = 0170000;
constexpr std::uint32_t unix_regular = 0100000;
constexpr std::uint32_t dos_directory = 0x10;
constexpr std::uint32_t windows_reparse_point = 0x400;
constexpr std::uint32_t unix_extension = 0x8000;

// The key under which an entry of a file's name is found: that of its last path part.
std::string entry_key(std::string_view entry) {
  const auto slash = entry.rfind('/');
  return dos::wildcard_key(slash == std::string_view::npos ? entry : entry.substr(slash + 1));
}

bool unix_plain_file(std::uint32_t attributes) {
  const std::uint32_t type = attributes >> 16 & unix_type;
  return type == unix_regular || (type == 0 && (attributes & dos_directory) == 0);
}

// The archive's bytes as libzip reads them.
archive_reader reader_of(archive_bytes& bytes) {
  return [&bytes](std::uint64_t offset, char* data, std::size_t length) {
    int error = 0;
    return read_bytes(bytes, offset, data, length, error) == static_cast<std::int64_t>(length);
  };
}

zip_int64_t read_archive_file(void* state, void* data, zip_uint64_t length,
                              zip_source_cmd_t command) {
  auto& in = *static_cast<readback_archive_file*>(state);
  return read_command(in.bytes, in.error, data, length, command);
}

// Opens the month's archive `zipfile` of `logdir` for libzip to read, as the read-back reads it:
// read only, and without libzip's consistency check at open (which refuses sound archives whose
// entries carry a data descriptor). No archive when the file cannot be opened or read as one, and
// the system's words for why, or libzip's (a directory or a link at its name is no zip archive).
void open_archive(const platform::directory& logdir, const std::string& zipfile,
                  readback_archive& opened) {
  opened.file = std::make_unique<readback_archive_file>();
  readback_archive_file& in = *opened.file;
  int error = 0;
  switch (platform::open_input(logdir, zipfile, in.file, error)) {
    case platform::opening::opened:
      break;
    case platform::opening::no_plain_file:
      opened.reason = error == ENOENT ? std::strerror(error) : zip_words(ZIP_ER_NOZIP);
      return;
    case platform::opening::failed:
      opened.reason = std::strerror(error);
      return;
  }
  in.bytes.read = [&file = in.file](std::uint64_t at, void* data, std::uint64_t length,
                                    int& read_error) {
    return platform::read_input_at(file, at, data, length, read_error);
  };
  in.bytes.size = static_cast<std::uint64_t>(platform::stamp_of(in.file).size);
  in.bytes.ahead_size = archive_ahead;
  zip_error_t zip_error;
  zip_error_init(&zip_error);
  zip_source_t* const source = zip_source_function_create(read_archive_file, &in, &zip_error);
  if (source != nullptr) {
    opened.archive.reset(open_from_source(source, ZIP_RDONLY, &zip_error));
    if (!opened.archive) zip_source_free(source);
  }
  if (!opened.archive) {
    // No words are made before the stop.
    stop_if_out_of_memory(&zip_error);
    stop_if_out_of_memory(&in.error);
    opened.reason = zip_error_strerror(&zip_error);
  }
  zip_error_fini(&zip_error);
}

// True when `central`, read from the archive's bytes, is the central directory that libzip read:
// as many entries, each of the same CRC-32 and sizes.
bool same_directory(zip_t* za, const std::vector<central_entry>& central) {
  if (zip_get_num_entries(za, 0) != static_cast<zip_int64_t>(central.size())) return false;
  constexpr zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
  for (std::size_t i = 0; i < central.size(); ++i) {
    zip_stat_t st;
    if (zip_stat_index(za, i, ZIP_FL_ENC_RAW, &st) != 0 || (st.valid & needed) != needed ||
        st.crc != central[i].crc || st.size != central[i].size ||
        st.comp_size != central[i].compressed_size) {
      return false;
    }
  }
  return true;
}

// No archive, for the reason `reason`.
readback_archive unread(std::string reason) {
  readback_archive none;
  none.reason = std::move(reason);
  return none;
}

readback_archive open_entries(const platform::directory& logdir, const std::string& zipfile) {
  readback_archive entries;
  open_archive(logdir, zipfile, entries);
  if (!entries.archive) return unread(std::move(entries.reason));
  zip_t* const za = entries.archive.get();
  std::optional<std::vector<central_entry>> central =
      read_central_directory(reader_of(entries.file->bytes), entries.file->bytes.size);
  if (!central || !same_directory(za, *central)) return unread(zip_words(ZIP_ER_INCONS));
  entries.central = std::move(*central);
  for (std::size_t i = 0; i < entries.central.size(); ++i) {
    // As libzip names it, as pkzip compares the names of its entries.
    if (const char* name = zip_get_name(za, i, ZIP_FL_ENC_RAW)) {
      entries.by_key.emplace(entry_key(name), i);
    }
  }
  return entries;
}

readback_state& state_of(archive_readback& archives) {
  if (!archives.state) archives.state.reset(new readback_state);
  return *archives.state;
}

readback_archive& archive_of(archive_readback& archives, const std::string& name) {
  const char* const zipfile = zipfile_of(name);
  std::map<std::string, readback_archive, std::less<>>& opened = state_of(archives).opened;
  const auto known = opened.find(zipfile);
  if (known != opened.end()) return known->second;
  return opened.emplace(zipfile, open_entries(archives.logdir, zipfile)).first->second;
}

// The verdict on the entry `index` of what the archive says of it, before its data is read:
// given_back::intact when nothing there refuses it for a file of `size` bytes. What an entry is
// comes before its size, so that a link's entry is said to be one whatever its size.
entry_verdict look_at_entry(const readback_archive& entries, zip_uint64_t index,
                            std::int64_t size) {
  zip_t* const za = entries.archive.get();
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0 ||
      !plain_file_entry(opsys, attributes)) {
    return given_back::special_entry;
  }
  const central_entry& central = entries.central[index];
  if (!local_header_names(reader_of(entries.file->bytes), central.local_header, central.name)) {
    return given_back::other_name;
  }
  zip_stat_t st;
  constexpr zip_uint64_t needed =
      ZIP_STAT_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
  if (zip_stat_index(za, index, ZIP_FL_ENC_RAW, &st) != 0 || (st.valid & needed) != needed ||
      st.size != static_cast<std::uint64_t>(size)) {
    return given_back::not_intact;
  }
  if (st.encryption_method != ZIP_EM_NONE) return given_back::encrypted;
  if (zip_compression_method_supported(st.comp_method, 0) == 0) return given_back::unknown_method;
  return given_back::intact;
}

struct zip_file_closer {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Why libzip's opening or reading of an entry's data failed, as `failure` says: the archive could
// not be read (the system's reason in `error`), or its data are damaged. Memory that ran out is
// no verdict on the archive: it stops the run.
entry_verdict failed_read(const zip_error_t* failure, int& error) {
  stop_if_out_of_memory(failure);
  if (zip_error_code_zip(failure) != ZIP_ER_READ) return given_back::not_intact;
  error = zip_error_code_system(failure);
  return given_back::archive_unreadable;
}

// Compares the data of the entry `index` with the bytes of `file`, from where it is read on to its
// end, a piece of each at a time. libzip checks the data's CRC-32 against the recorded one in the
// read that ends the data, and fails that read if it differs: at the file's end the entry is read
// once more, and must end there, without error. `error` is the system's reason when the file or
// the archive could not be read.
entry_verdict compare_entry(zip_t* za, zip_uint64_t index, const platform::input_file& file,
                            std::vector<char>& buffers, int& error) {
  const std::unique_ptr<zip_file_t, zip_file_closer> data(zip_fopen_index(za, index, 0));
  if (!data) return failed_read(zip_get_error(za), error);
  // Kept from file to file: allocated for each, their pages would go back to the system and be
  // taken again each time.
  buffers.resize(2 * buffer_size);
  char* const file_bytes = buffers.data();
  char* const entry_bytes = file_bytes + buffer_size;
  for (;;) {
    const std::int64_t got = platform::read_input(file, file_bytes, buffer_size, error);
    if (got < 0) return given_back::file_unreadable;
    const auto wanted = static_cast<zip_uint64_t>(got == 0 ? 1 : got);
    const zip_int64_t taken = zip_fread(data.get(), entry_bytes, wanted);
    if (taken < 0) return failed_read(zip_file_get_error(data.get()), error);
    if (got == 0) return taken == 0 ? given_back::intact : given_back::not_intact;
    if (taken != got || std::memcmp(file_bytes, entry_bytes, static_cast<std::size_t>(got)) != 0) {
      return given_back::not_intact;
    }
  }
}

// What a read-back found: the file unreadable, for the system's reason `error`, or the nearest
// verdict on what the archive holds, that of the entry `index`.
readback found(entry_verdict verdict, const platform::file_stamp& stamp, int error,
               const readback_archive& entries, zip_uint64_t index) {
  readback back{verdict, stamp};
  switch (verdict) {
    case given_back::file_unreadable:
    case given_back::archive_unreadable:
      back.reason = std::strerror(error);
      break;
    case given_back::encrypted:
    case given_back::unknown_method:
      back.entry = entries.central[index].name;
      break;
    default:
      break;
  }
  return back;
}

}  // namespace

bool names_file(std::string_view entry, std::string_view name) {
  return entry_key(entry) == dos::wildcard_key(name);
}

bool plain_file_entry(std::uint8_t opsys, std::uint32_t attributes) {
  switch (opsys) {
    case ZIP_OPSYS_UNIX:
      return unix_plain_file(attributes);
    case ZIP_OPSYS_DOS:
    case ZIP_OPSYS_WINDOWS_NTFS:
    case ZIP_OPSYS_VFAT:
      return (attributes & (dos_directory | windows_reparse_point)) == 0 &&
             ((attributes & unix_extension) == 0 || unix_plain_file(attributes));
    default:
      return true;
  }
}

readback read_back(archive_readback& archives, const std::string& name) {
  platform::input_file file;
  int error = 0;
  switch (platform::open_input(archives.logdir, name, file, error)) {
    case platform::opening::opened:
      break;
    case platform::opening::no_plain_file:
      return {given_back::no_file, {}};
    case platform::opening::failed:
      return {given_back::file_unreadable, {}, std::strerror(error)};
  }
  const platform::file_stamp stamp = platform::stamp_of(file);
  const readback_archive& entries = archive_of(archives, name);
  if (!entries.archive) return {given_back::archive_unreadable, stamp, entries.reason};
  entry_verdict nearest = given_back::no_entry;
  zip_uint64_t nearest_index = 0;
  int nearest_error = 0;
  bool file_read = false;
  const auto [first, end] = entries.by_key.equal_range(dos::wildcard_key(name));
  for (auto at = first; at != end; ++at) {
    entry_verdict verdict = look_at_entry(entries, at->second, stamp.size);
    if (verdict == given_back::intact) {
      // Only an archive with two entries of the file's name and size has the file read again.
      if (file_read && !platform::rewind_input(file, error)) {
        return found(given_back::file_unreadable, stamp, error, entries, at->second);
      }
      file_read = true;
      verdict =
          compare_entry(entries.archive.get(), at->second, file, archives.state->buffers, error);
      if (verdict == given_back::intact) return {given_back::intact, stamp};
      if (verdict == given_back::file_unreadable) {
        return found(verdict, stamp, error, entries, at->second);
      }
    }
    if (verdict > nearest) {
      nearest = verdict;
      nearest_index = at->second;
      nearest_error = error;
    }
  }
  return found(nearest, stamp, nearest_error, entries, nearest_index);
}

int flush_archive(archive_readback& archives, const std::string& name) {
  readback_archive& entries = archive_of(archives, name);
  if (!entries.flushed) {
    int error = 0;
    entries.flushed = platform::flush_to_disk(archives.logdir, zipfile_of(name), error) ? 0 : error;
  }
  return *entries.flushed;
}
