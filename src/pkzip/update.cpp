#include "pkzip/update.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "pkzip/archive_file.h"
#include "pkzip/outcome.h"
#include "platform/path.h"
#include "platform/terminal.h"

namespace {

// How many times an update starts again after losing a race with another program (the archive
// or its lock file replaced meanwhile) before it gives up.
constexpr int tries = 8;

struct zip_discarder {
  void operator()(zip_t* za) const { zip_discard(za); }
};
using unique_zip = std::unique_ptr<zip_t, zip_discarder>;

// The archive as libzip sees it: read from the archive file as it was and written into the new
// copy beside it, both opened by this run, so that libzip opens no path of its own.
struct archive_io {
  const archive_read& in;  // the archive as it was, or empty for none
  std::uint64_t in_size = 0;
  std::uint64_t read_at = 0;
  std::string ahead{};  // the archive's bytes from `ahead_at` on, read ahead of libzip's reads
  std::uint64_t ahead_at = 0;
  archive_copy out{};  // the new copy, once it is made
  std::uint64_t write_at = 0;
  std::uint64_t written = 0;
  std::string behind{};  // bytes for the copy from `behind_at` on, not yet written
  std::uint64_t behind_at = 0;
  int write_error = 0;  // the system's error code of a failed write, for the message
  zip_error_t error{};
};

zip_int64_t io_failure(archive_io& io, int code, int error) {
  zip_error_set(&io.error, code, error);
  if (code == ZIP_ER_WRITE) io.write_error = error;
  return -1;
}

// How much of the archive one read takes at least. libzip reads the central directory entry by
// entry, a fixed part and then the names and extra fields, and an entry's local header so too:
// read ahead, each is a copy and not a system call, and the central directory of a month of
// twenty years comes in one read.
constexpr std::size_t read_ahead = std::size_t{1} << 18;

zip_int64_t io_read(archive_io& io, void* data, zip_uint64_t length) {
  if (!io.in) return 0;
  auto* const into = static_cast<char*>(data);
  zip_uint64_t done = 0;
  while (done < length) {
    const std::uint64_t at = io.read_at;
    if (at >= io.ahead_at && at < io.ahead_at + io.ahead.size()) {
      const std::size_t from = at - io.ahead_at;
      const std::size_t count =
          std::min(static_cast<std::size_t>(length - done), io.ahead.size() - from);
      std::memcpy(into + done, io.ahead.data() + from, count);
      done += count;
      io.read_at += count;
      continue;
    }
    int error = 0;
    std::int64_t got = 0;
    if (length - done >= read_ahead) {
      got = read_archive(io.in, at, into + done, length - done, error);
      if (got > 0) {
        done += static_cast<std::uint64_t>(got);
        io.read_at += static_cast<std::uint64_t>(got);
      }
    } else {
      io.ahead.resize(read_ahead);
      got = read_archive(io.in, at, io.ahead.data(), io.ahead.size(), error);
      io.ahead.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
      io.ahead_at = at;
    }
    if (got < 0) return io_failure(io, ZIP_ER_READ, error);
    if (got == 0) break;
  }
  return static_cast<zip_int64_t>(done);
}

// How much libzip's writes are gathered into one: it writes each header, name and extra field,
// and the data in pieces, each of which would be a system call of its own.
constexpr std::size_t write_behind = std::size_t{1} << 18;

bool write_behind_bytes(archive_io& io) {
  int error = 0;
  const bool written = write_copy(io.out, io.behind_at, io.behind.data(), io.behind.size(), error);
  io.behind.clear();
  if (!written) io_failure(io, ZIP_ER_WRITE, error);
  return written;
}

zip_int64_t io_write(archive_io& io, const void* data, zip_uint64_t length) {
  const bool follows = io.write_at == io.behind_at + io.behind.size();
  if (!io.behind.empty() && (!follows || io.behind.size() + length > write_behind) &&
      !write_behind_bytes(io)) {
    return -1;
  }
  if (length >= write_behind) {
    int error = 0;
    if (!write_copy(io.out, io.write_at, data, length, error)) {
      return io_failure(io, ZIP_ER_WRITE, error);
    }
  } else {
    if (io.behind.empty()) io.behind_at = io.write_at;
    io.behind.append(static_cast<const char*>(data), length);
  }
  io.write_at += length;
  io.written = std::max(io.written, io.write_at);
  return static_cast<zip_int64_t>(length);
}

zip_int64_t io_flush(archive_io& io) {
  if (!io.behind.empty() && !write_behind_bytes(io)) return -1;
  int error = 0;
  return flush_copy(io.out, error) ? 0 : io_failure(io, ZIP_ER_WRITE, error);
}

zip_int64_t seek(archive_io& io, std::uint64_t& at, std::uint64_t size, void* data,
                 zip_uint64_t length) {
  const zip_int64_t to = zip_source_seek_compute_offset(at, size, data, length, &io.error);
  if (to < 0) return -1;
  at = static_cast<std::uint64_t>(to);
  return 0;
}

// A seek outside the archive, where the central directory of a damaged archive can send libzip,
// fails as a read past its end, which it is, rather than as libzip's invalid argument.
zip_int64_t seek_in(archive_io& io, void* data, zip_uint64_t length) {
  if (seek(io, io.read_at, io.in_size, data, length) == 0) return 0;
  return io_failure(io, ZIP_ER_EOF, 0);
}

zip_int64_t archive_source(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto& io = *static_cast<archive_io*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      io.read_at = 0;
      return 0;
    case ZIP_SOURCE_READ:
      return io_read(io, data, length);
    case ZIP_SOURCE_SEEK:
      return seek_in(io, data, length);
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(io.read_at);
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = io.in_size;
      st->valid |= ZIP_STAT_SIZE;
      return sizeof *st;
    }
    case ZIP_SOURCE_BEGIN_WRITE:
      io.write_at = io.written = 0;
      io.behind.clear();
      return 0;
    case ZIP_SOURCE_WRITE:
      return io_write(io, data, length);
    case ZIP_SOURCE_SEEK_WRITE:
      return seek(io, io.write_at, io.written, data, length);
    case ZIP_SOURCE_TELL_WRITE:
      return static_cast<zip_int64_t>(io.write_at);
    case ZIP_SOURCE_COMMIT_WRITE:
      return io_flush(io);
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_ROLLBACK_WRITE:  // the caller removes the copy
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&io.error, data, length);
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_WRITABLE;
    default:
      // ZIP_SOURCE_REMOVE among them: an update always leaves the archive at least one entry.
      zip_error_set(&io.error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// What an entry says of the file it was made from.
struct entry_digest {
  zip_uint64_t index;
  std::uint64_t size;
  std::uint32_t crc;
  std::optional<std::int64_t> modified;  // from its extended timestamp, when it has one
  bool encrypted;  // its data cannot be read without a password, nor made anew without losing it
};

// Reads the member on from where it is to its end, handing each piece to `take` and at the end
// an empty one; sets `crc` to the CRC-32 of all of it.
template <typename piece_taker>
outcome read_through(const target& t, const member_file& file, const member_read& in,
                     std::uint32_t& crc, piece_taker take) {
  uLong sum = crc32(0, nullptr, 0);
  char buffer[1 << 16];
  for (;;) {
    int error = 0;
    const std::int64_t got = read_member(in, buffer, sizeof buffer, error);
    if (got < 0) return cannot_read(t, file, error);
    const auto length = static_cast<std::size_t>(got);
    sum = crc32(sum, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(length));
    take(buffer, length);
    if (length == 0) break;
  }
  crc = static_cast<std::uint32_t>(sum);
  return outcome::done;
}

// Tells whether the open member holds what its entry holds: of the same size, read only then, as
// only then can it be, and of the same CRC-32. Leaves the member to be read again from its start.
outcome same_content(const target& t, const member_file& file, const member_read& in,
                     const entry_digest& entry, bool& same) {
  same = false;
  if (status_of(in).size != entry.size) return outcome::done;
  std::uint32_t crc = 0;
  if (const outcome read = read_through(t, file, in, crc, [](const char*, std::size_t) {});
      read != outcome::done) {
    return read;
  }
  same = crc == entry.crc;
  int error = 0;
  if (!same && !rewind_member(in, error)) return cannot_read(t, file, error);
  return outcome::done;
}

std::string zip_error_text(zip_error_t& error) {
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// A member file's data as it goes into the archive. It is read once, without following a
// symbolic link, and compressed here with zlib's usual memory level: libzip's own deflate takes
// the largest, which costs a fifth more time for archives no smaller. libzip then only copies it.
struct packed_member {
  const member_file* file;
  std::optional<zip_uint64_t> replaces;  // the index of the entry it replaces, if any
  std::uint16_t method;                  // ZIP_CM_DEFLATE, or ZIP_CM_STORE for level 0
  std::int64_t modified = 0;
  std::uint32_t mode = 0;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::string data;
  std::size_t read_at = 0;
  zip_error_t error{};
};

void deflate_into(z_stream& stream, const char* in, std::size_t length, std::string& out) {
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
  stream.avail_in = static_cast<uInt>(length);
  const int flush = length == 0 ? Z_FINISH : Z_NO_FLUSH;
  char chunk[1 << 16];
  do {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    deflate(&stream, flush);  // cannot fail on a stream set up here and fed this way
    out.append(chunk, sizeof chunk - stream.avail_out);
  } while (stream.avail_out == 0);
}

// Packs the open member, read from its start, with its status as it was opened.
outcome pack_member(const target& t, const member_file& file, const member_read& in, int level,
                    packed_member& packed) {
  const member_status status = status_of(in);
  packed.file = &file;
  packed.method = level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
  packed.modified = status.modified;
  packed.mode = status.mode;
  z_stream stream{};
  if (level != 0 &&
      deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return fail(t, "not enough memory");
  }
  const outcome read =
      read_through(t, file, in, packed.crc, [&](const char* piece, std::size_t length) {
        packed.size += length;
        if (level == 0) {
          packed.data.append(piece, length);
        } else {
          deflate_into(stream, piece, length, packed.data);
        }
      });
  if (level != 0) deflateEnd(&stream);
  return read;
}

zip_int64_t read_packed(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto& member = *static_cast<packed_member*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      member.read_at = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      const std::size_t count =
          std::min(static_cast<std::size_t>(length), member.data.size() - member.read_at);
      std::memcpy(data, member.data.data() + member.read_at, count);
      member.read_at += count;
      return static_cast<zip_int64_t>(count);
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_STAT: {
      // Sizes, CRC-32 and method all given: libzip takes the data as it is.
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = member.size;
      st->comp_size = member.data.size();
      st->crc = member.crc;
      st->comp_method = member.method;
      st->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
      return sizeof *st;
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&member.error, data, length);
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&member.error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// The DOS date and time of `modified` in local time. A time before 1980 or after 2107, which they
// cannot hold, becomes the first or the last one they can, whole, never a wrapped year. The C
// library's own localtime is used, which every system has: its result is shared by all callers,
// but pkzip runs a single thread, and the result is copied before anything else can call it.
void dos_time(std::int64_t modified, zip_uint16_t& time_field, zip_uint16_t& date_field) {
  const auto time = static_cast<std::time_t>(modified);
  const std::tm* const local = std::localtime(&time);
  const bool known = local != nullptr;
  const std::tm tm = known ? *local : std::tm{};
  if ((known && tm.tm_year < 80) || (!known && modified < 0)) {
    time_field = 0;
    date_field = (1 << 5) | 1;  // 1980-01-01 00:00:00
  } else if (!known || tm.tm_year > 207) {
    time_field = (23 << 11) | (59 << 5) | 29;  // 2107-12-31 23:59:58
    date_field = (127 << 9) | (12 << 5) | 31;
  } else {
    time_field = static_cast<zip_uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    date_field =
        static_cast<zip_uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  }
}

// The extended timestamp, as Info-ZIP and other Unix archivers write it, holds the modification
// time to the second as a 32-bit count that readers take as signed on most systems: it is given
// to the times from 1970 to January 2038, which every reader takes the same way.
constexpr zip_uint16_t extended_timestamp = 0x5455;

// Sets the entry's time and mode from its file: the DOS time, the extended timestamp when the
// time fits it, and the file type and permission bits in the high half of the external
// attributes, as Unix archivers keep them. A replaced entry keeps no extra field of the old one.
bool describe_entry(zip_t* za, zip_uint64_t at, const packed_member& member) {
  zip_uint16_t time_field = 0;
  zip_uint16_t date_field = 0;
  dos_time(member.modified, time_field, date_field);
  constexpr zip_flags_t both = ZIP_FL_LOCAL | ZIP_FL_CENTRAL;
  if (zip_file_set_dostime(za, at, time_field, date_field, 0) != 0 ||
      zip_file_extra_field_delete(za, at, ZIP_EXTRA_FIELD_ALL, both) != 0 ||
      zip_file_set_external_attributes(za, at, 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(member.mode) << 16) != 0) {
    return false;
  }
  if (member.modified < 0 || member.modified > INT32_MAX) return true;
  const auto seconds = static_cast<std::uint32_t>(member.modified);
  const zip_uint8_t field[5] = {
      1,  // the modification time only
      static_cast<zip_uint8_t>(seconds), static_cast<zip_uint8_t>(seconds >> 8),
      static_cast<zip_uint8_t>(seconds >> 16), static_cast<zip_uint8_t>(seconds >> 24)};
  return zip_file_extra_field_set(za, at, extended_timestamp, ZIP_EXTRA_FIELD_NEW, field,
                                  sizeof field, both) == 0;
}

// The modification time of the entry `at` in its extended timestamp, which describe_entry writes
// and Info-ZIP's zip too; nothing when it has none.
std::optional<std::int64_t> extended_time(zip_t* za, zip_uint64_t at) {
  zip_uint16_t length = 0;
  const zip_uint8_t* field =
      zip_file_extra_field_get_by_id(za, at, extended_timestamp, 0, &length, ZIP_FL_CENTRAL);
  if (field == nullptr || length < 5 || (field[0] & 1) == 0) return {};
  return static_cast<std::int64_t>(field[1] | field[2] << 8 | field[3] << 16 |
                                   static_cast<std::uint32_t>(field[4]) << 24);
}

bool add_files(zip_t* za, std::vector<packed_member>& members) {
  for (packed_member& member : members) {
    zip_source_t* source = zip_source_function(za, read_packed, &member);
    if (source == nullptr) return false;
    // An entry is replaced by its index, found by its name as stored: libzip's own lookup by name
    // takes a name that is not UTF-8 for code page 437 and misses it, then refuses the new entry
    // as one of a name that is there.
    zip_int64_t index = 0;
    if (member.replaces) {
      index = zip_file_replace(za, *member.replaces, source, 0) == 0
                  ? static_cast<zip_int64_t>(*member.replaces)
                  : -1;
    } else {
      index = zip_file_add(za, member.file->name.c_str(), source, ZIP_FL_ENC_GUESS);
    }
    if (index < 0) {
      zip_source_free(source);
      return false;
    }
    const auto at = static_cast<zip_uint64_t>(index);
    // The entry's method is the data's own, so that libzip copies it without compressing again.
    if (zip_set_file_compression(za, at, member.method, 0) != 0 ||
        !describe_entry(za, at, member)) {
      return false;
    }
  }
  return true;
}

// Reads the local header of each entry as libzip reads it to write the new archive, the entry
// copied or replaced, so that an entry whose header it cannot read is named. libzip keeps what it
// read here and does not read it again, so this costs nothing more.
outcome check_local_headers(const target& t, zip_t* za) {
  const zip_int64_t count = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto at = static_cast<zip_uint64_t>(i);
    if (zip_file_extra_fields_count(za, at, ZIP_FL_LOCAL) < 0) {
      const char* const name = zip_get_name(za, at, ZIP_FL_ENC_RAW);
      return refuse_entry(t, name == nullptr ? "?" : name,
                          std::string("its local header cannot be read: ") + zip_strerror(za));
    }
  }
  return outcome::done;
}

// The permission bits that every one of the members has.
std::uint32_t common_mode(const std::vector<packed_member>& members) {
  std::uint32_t mode = 07777;
  for (const packed_member& member : members) mode &= member.mode;
  return mode;
}

// Writes the archive with the changed members into a new copy and puts it in place.
outcome write_archive(const target& t, unique_zip& za, archive_io& io,
                      std::vector<packed_member>& changed) {
  if (const outcome checked = check_local_headers(t, za.get()); checked != outcome::done) {
    return checked;
  }
  if (!add_files(za.get(), changed)) return fail(t, zip_strerror(za.get()));
  if (const outcome created = create_copy(t, io.in, common_mode(changed), io.out);
      created != outcome::done) {
    return created;
  }
  zip_t* const writing = za.release();
  if (zip_close(writing) != 0) {
    za.reset(writing);  // a failed close leaves the archive to be discarded
    if (io.write_error == 0) return fail(t, zip_strerror(writing));
    return cannot_write(t, io.write_error);
  }
  return put_in_place(t, io.in, io.out);
}

// Done when the archive starts at the file's first byte: with its first entry's local header, or
// its end record when it has no entry. libzip reads an archive with data before it, such as a
// self-extractor's program, but leaves that data out of the archive it writes: such an archive
// is refused rather than rewritten without it.
outcome check_start(const target& t, const archive_read& archive, zip_t* za) {
  char start[4] = {};
  int error = 0;
  const std::int64_t got = read_archive(archive, 0, start, sizeof start, error);
  if (got < 0) {
    return fail(t, "cannot be read as a zip archive: " + std::string(std::strerror(error)));
  }
  const char* const signature = zip_get_num_entries(za, 0) > 0 ? "PK\3\4" : "PK\5\6";
  if (got != sizeof start || std::memcmp(start, signature, sizeof start) != 0) {
    return fail(t, "has data before the archive, not replaced");
  }
  return outcome::done;
}

// Opens the archive as libzip reads it, through `io`.
outcome open_zip(const target& t, archive_io& io, unique_zip& za) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_function_create(archive_source, &io, &error);
  if (source == nullptr) return fail(t, zip_error_text(error));
  // A file of no bytes holds no entries: it is taken for an empty archive. An archive is read as
  // every reader reads it: libzip's consistency check would refuse valid ones, such as those whose
  // local headers leave their sizes to a data descriptor.
  za.reset(zip_open_from_source(source, io.in_size > 0 ? 0 : ZIP_TRUNCATE, &error));
  if (za == nullptr) {
    zip_source_free(source);
    return fail(t, "cannot be read as a zip archive: " + zip_error_text(error));
  }
  zip_error_fini(&error);
  return io.in_size > 0 ? check_start(t, io.in, za.get()) : outcome::done;
}

std::map<std::string, entry_digest> read_entries(zip_t* za) {
  std::map<std::string, entry_digest> entries;
  const zip_int64_t count = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) == 0) {
      const bool encrypted =
          (st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE;
      const auto index = static_cast<zip_uint64_t>(i);
      entries[st.name] = {index, st.size, st.crc, extended_time(za, index), encrypted};
    }
  }
  return entries;
}

// Tells whether the member `file` holds what its entry `entry` holds, or else packs it into
// `changed`. It is looked at first: of its entry's size and of the same modification time to the
// second as the entry's extended timestamp says, it is taken as unchanged without being opened;
// otherwise it is opened, and read for its CRC-32 if it has its entry's size. A file touched
// without a change is so still unchanged. What is packed is the file as it is when opened, its
// status taken then. `skip` is set for the archive itself, at the look or at the open.
outcome pack_change(const target& t, const member_file& file, const archive_read& archive,
                    const entry_digest* entry, int level, std::vector<packed_member>& changed,
                    bool& unchanged, bool& skip) {
  unchanged = skip = false;
  member_look look{};
  if (const outcome looked = look_at_member(t, file, look); looked != outcome::done) {
    return looked;
  }
  skip = is_archive(look, archive);
  if (skip) return outcome::done;
  unchanged = entry != nullptr && entry->size == look.status.size &&
              entry->modified == look.status.modified;
  if (unchanged) return outcome::done;
  member_read in;
  if (const outcome opened = open_member(t, file, in); opened != outcome::done) return opened;
  skip = is_archive(in, archive);  // put at the member's name since the look
  if (skip) return outcome::done;
  if (entry != nullptr) {
    if (const outcome compared = same_content(t, file, in, *entry, unchanged);
        compared != outcome::done || unchanged) {
      return compared;
    }
    if (entry->encrypted) return refuse_entry(t, file.name, "is encrypted");
  }
  changed.emplace_back();
  if (entry != nullptr) changed.back().replaces = entry->index;
  return pack_member(t, file, in, level, changed.back());
}

// Packs the files that are not in the archive as they are into `changed`, and says in `report`
// what becomes of each. The archive itself, when it is among the files, is left out.
outcome pack_changes(const target& t, const std::vector<member_file>& files,
                     const archive_read& archive, zip_t* za, int level,
                     std::vector<packed_member>& changed, std::vector<std::string>& report) {
  const std::map<std::string, entry_digest> entries = read_entries(za);
  for (const member_file& file : files) {
    const auto found = entries.find(file.name);
    const entry_digest* const entry = found == entries.end() ? nullptr : &found->second;
    bool unchanged = false;
    bool skip = false;
    if (const outcome packed =
            pack_change(t, file, archive, entry, level, changed, unchanged, skip);
        packed != outcome::done) {
      return packed;
    }
    if (skip) continue;
    if (unchanged) {
      report.push_back("unchanged: " + file.name);
    } else {
      report.push_back((entry != nullptr ? " updating: " : "   adding: ") + file.name);
    }
  }
  return outcome::done;
}

outcome try_update(const target& t, const std::vector<member_file>& files, int level) {
  archive_lock lock;
  if (const outcome locked = lock_archive(t, lock); locked != outcome::done) return locked;
  archive_read old;
  if (const outcome opened = open_archive(t, old); opened != outcome::done) return opened;
  archive_io io{old, archive_size(old)};
  unique_zip za;  // after `io`, so that libzip lets go of the copy before the copy goes
  if (const outcome opened = open_zip(t, io, za); opened != outcome::done) return opened;
  remove_leftovers(t);
  std::vector<packed_member> changed;
  std::vector<std::string> report;
  if (const outcome packed = pack_changes(t, files, old, za.get(), level, changed, report);
      packed != outcome::done) {
    return packed;
  }
  if (!changed.empty()) {
    if (const outcome written = write_archive(t, za, io, changed); written != outcome::done) {
      return written;
    }
  }
  for (const std::string& line : report) {
    std::printf("%s\n", platform::shown_on(platform::stream::standard_output, line).c_str());
  }
  return outcome::done;
}

}  // namespace

bool update_archive(const archive_place& place, const std::vector<member_file>& files, int level) {
  const platform::path_parts parts = platform::split_path(place.archive);
  const target t{place, std::string(parts.name), std::string(parts.directory)};
  if (t.name.empty()) return fail(t, "names a directory, not an archive") == outcome::done;
  if (check_archive_name(t) != outcome::done) return false;
  for (int attempt = 0; attempt < tries; ++attempt) {
    const outcome result = try_update(t, files, level);
    if (result != outcome::retry) return result == outcome::done;
  }
  return fail(t, "it or its lock file was replaced by another program during each of " +
                     std::to_string(tries) + " tries; left as it is") == outcome::done;
}
