#include "pkzip/update.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "pkzip/messages.h"
#include "pkzip/outcome.h"
#include "platform/directory-posix.h"
#include "platform/path.h"

namespace {

// How many times an update starts again after losing a race with another program (the archive
// or its lock file replaced meanwhile) before it gives up.
constexpr int tries = 8;

struct unique_fd {
  int fd = -1;
  explicit unique_fd(int descriptor) : fd(descriptor) {}
  unique_fd(const unique_fd&) = delete;
  unique_fd& operator=(const unique_fd&) = delete;
  ~unique_fd() {
    if (fd >= 0) ::close(fd);
  }
};

struct zip_discarder {
  void operator()(zip_t* za) const { zip_discard(za); }
};
using unique_zip = std::unique_ptr<zip_t, zip_discarder>;

std::string reason() { return std::strerror(errno); }

outcome refuse_link(const target& t) { return fail(t, "is a symbolic link, not replaced"); }

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int open_regular(int directory, const std::string& name, int flags) {
  return openat(directory, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
}

// Opens the archive's lock file, created when missing, and waits for its lock. A lock file that
// was removed or replaced while this run waited locks nobody out: then the update starts again.
outcome lock_archive(const target& t, unique_fd& lock) {
  const std::string lock_name = "." + t.name + ".lock";
  const std::string lock_path = platform::join_path(t.directory, lock_name);
  lock.fd = open_regular(platform::descriptor(t.place.directory), lock_name, O_RDONLY | O_CREAT);
  if (lock.fd < 0) {
    const int error = errno;
    struct stat st {};
    const bool exists = fstatat(platform::descriptor(t.place.directory), lock_name.c_str(), &st,
                                AT_SYMLINK_NOFOLLOW) == 0;
    return exists ? fail(t, "cannot open its lock file " + lock_path + ": " + std::strerror(error))
                  : cannot_write(t, error);
  }
  struct stat opened {};
  if (fstat(lock.fd, &opened) != 0) return fail(t, "cannot lock " + lock_path + ": " + reason());
  if (!S_ISREG(opened.st_mode)) return fail(t, "its lock file " + lock_path + " is not a file");
  int result;
  do {
    result = flock(lock.fd, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return fail(t, "cannot lock " + lock_path + ": " + reason());
  struct stat named {};
  if (fstatat(platform::descriptor(t.place.directory), lock_name.c_str(), &named,
              AT_SYMLINK_NOFOLLOW) != 0 ||
      !same_file(opened, named)) {
    return outcome::retry;
  }
  return outcome::done;
}

// Opens the archive as it is now; leaves `archive` at -1 when there is none.
outcome open_archive(const target& t, unique_fd& archive, struct stat& st) {
  archive.fd = open_regular(platform::descriptor(t.place.directory), t.name, O_RDONLY);
  if (archive.fd < 0) {
    if (errno == ENOENT) return outcome::done;
    return errno == ELOOP ? refuse_link(t) : fail(t, reason());
  }
  if (fstat(archive.fd, &st) != 0) return fail(t, reason());
  if (!S_ISREG(st.st_mode)) return fail(t, "not a plain file");
  return outcome::done;
}

// The archive as libzip sees it: read from the archive file as it was and written into the new
// copy beside it, both through descriptors of this run, so that libzip opens no path of its own.
struct archive_io {
  int in = -1;  // the archive as it was, or -1 for none
  std::uint64_t in_size = 0;
  std::uint64_t read_at = 0;
  int out = -1;  // the new copy
  std::uint64_t write_at = 0;
  std::uint64_t written = 0;
  int write_error = 0;  // errno of a failed write, for the message
  zip_error_t error{};
};

zip_int64_t io_failure(archive_io& io, int code) {
  zip_error_set(&io.error, code, errno);
  if (code == ZIP_ER_WRITE) io.write_error = errno;
  return -1;
}

zip_int64_t io_read(archive_io& io, void* data, zip_uint64_t length) {
  if (io.in < 0) return 0;
  ssize_t got;
  do {
    got = ::pread(io.in, data, length, static_cast<off_t>(io.read_at));
  } while (got < 0 && errno == EINTR);
  if (got < 0) return io_failure(io, ZIP_ER_READ);
  io.read_at += static_cast<std::uint64_t>(got);
  return got;
}

zip_int64_t io_write(archive_io& io, const void* data, zip_uint64_t length) {
  const auto* bytes = static_cast<const char*>(data);
  for (zip_uint64_t done = 0; done < length;) {
    const ssize_t put =
        ::pwrite(io.out, bytes + done, length - done, static_cast<off_t>(io.write_at + done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return io_failure(io, ZIP_ER_WRITE);
    done += static_cast<zip_uint64_t>(put);
  }
  io.write_at += length;
  io.written = std::max(io.written, io.write_at);
  return static_cast<zip_int64_t>(length);
}

zip_int64_t seek(archive_io& io, std::uint64_t& at, std::uint64_t size, void* data,
                 zip_uint64_t length) {
  const zip_int64_t to = zip_source_seek_compute_offset(at, size, data, length, &io.error);
  if (to < 0) return -1;
  at = static_cast<std::uint64_t>(to);
  return 0;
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
      return seek(io, io.read_at, io.in_size, data, length);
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
      return 0;
    case ZIP_SOURCE_WRITE:
      return io_write(io, data, length);
    case ZIP_SOURCE_SEEK_WRITE:
      return seek(io, io.write_at, io.written, data, length);
    case ZIP_SOURCE_TELL_WRITE:
      return static_cast<zip_int64_t>(io.write_at);
    case ZIP_SOURCE_COMMIT_WRITE:
      return fsync(io.out) == 0 ? 0 : io_failure(io, ZIP_ER_WRITE);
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

struct file_digest {
  struct stat st {};
  std::optional<std::uint32_t> crc;
};

int open_member(const member_file& file) {
  return openat(platform::descriptor(*file.directory), file.name.c_str(),
                O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

// Reads the file's status and, when its size is `entry_size`, its CRC-32: only then can it be
// unchanged, and only then is the read worth it.
outcome digest_file(const target& t, const member_file& file,
                    std::optional<std::uint64_t> entry_size, file_digest& digest) {
  const unique_fd in(open_member(file));
  if (in.fd < 0 || fstat(in.fd, &digest.st) != 0) return cannot_read(t, file, errno);
  if (!S_ISREG(digest.st.st_mode)) return fail(t, file.path + " is not a plain file");
  if (entry_size != static_cast<std::uint64_t>(digest.st.st_size)) return outcome::done;
  uLong crc = crc32(0, nullptr, 0);
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(in.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return cannot_read(t, file, errno);
    if (got == 0) break;
    crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(got));
  }
  digest.crc = static_cast<std::uint32_t>(crc);
  return outcome::done;
}

struct entry_digest {
  std::uint64_t size;
  std::uint32_t crc;
};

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
  std::uint16_t method;  // ZIP_CM_DEFLATE, or ZIP_CM_STORE for level 0
  time_t mtime = 0;
  mode_t mode = 0;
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

outcome pack_member(const target& t, const member_file& file, int level, packed_member& packed) {
  const unique_fd in(open_member(file));
  struct stat st {};
  if (in.fd < 0 || fstat(in.fd, &st) != 0) return cannot_read(t, file, errno);
  if (!S_ISREG(st.st_mode)) return fail(t, file.path + " is not a plain file");
  packed.file = &file;
  packed.method = level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
  packed.mtime = st.st_mtime;
  packed.mode = st.st_mode;
  z_stream stream{};
  if (level != 0 &&
      deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return fail(t, "not enough memory");
  }
  uLong crc = crc32(0, nullptr, 0);
  char buffer[1 << 16];
  outcome read = outcome::done;
  for (;;) {
    const ssize_t got = ::read(in.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      read = cannot_read(t, file, errno);
      break;
    }
    const auto length = static_cast<std::size_t>(got);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(length));
    packed.size += length;
    if (level == 0) {
      packed.data.append(buffer, length);
    } else {
      deflate_into(stream, buffer, length, packed.data);
    }
    if (length == 0) break;
  }
  if (level != 0) deflateEnd(&stream);
  packed.crc = static_cast<std::uint32_t>(crc);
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

// The DOS date and time of `mtime` in local time. A time before 1980 or after 2107, which they
// cannot hold, becomes the first or the last one they can, whole, never a wrapped year.
void dos_time(time_t mtime, zip_uint16_t& time_field, zip_uint16_t& date_field) {
  struct tm tm {};
  const bool known = localtime_r(&mtime, &tm) != nullptr;
  if ((known && tm.tm_year < 80) || (!known && mtime < 0)) {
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
  dos_time(member.mtime, time_field, date_field);
  constexpr zip_flags_t both = ZIP_FL_LOCAL | ZIP_FL_CENTRAL;
  if (zip_file_set_dostime(za, at, time_field, date_field, 0) != 0 ||
      zip_file_extra_field_delete(za, at, ZIP_EXTRA_FIELD_ALL, both) != 0 ||
      zip_file_set_external_attributes(za, at, 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(member.mode) << 16) != 0) {
    return false;
  }
  if (member.mtime < 0 || member.mtime > INT32_MAX) return true;
  const auto seconds = static_cast<std::uint32_t>(member.mtime);
  const zip_uint8_t field[5] = {
      1,  // the modification time only
      static_cast<zip_uint8_t>(seconds), static_cast<zip_uint8_t>(seconds >> 8),
      static_cast<zip_uint8_t>(seconds >> 16), static_cast<zip_uint8_t>(seconds >> 24)};
  return zip_file_extra_field_set(za, at, extended_timestamp, ZIP_EXTRA_FIELD_NEW, field,
                                  sizeof field, both) == 0;
}

bool add_files(zip_t* za, std::vector<packed_member>& members) {
  for (packed_member& member : members) {
    zip_source_t* source = zip_source_function(za, read_packed, &member);
    if (source == nullptr) return false;
    const zip_int64_t index =
        zip_file_add(za, member.file->name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS);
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

mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

constexpr std::size_t suffix_length = 6;  // of ".NAME.XXXXXX", as mkstemp makes them

// A run killed while it wrote the archive leaves its copy beside it, ".NAME.XXXXXX", and perhaps
// (from a libzip that wrote its own) ".NAME.XXXXXX.XXXXXX". A live run holds a lock on its copy;
// every other such file is removed. Called with the archive locked, so no run on it is between
// its copy and its rename. The lock file, ".NAME.lock", is none of them.
void remove_leftovers(const target& t) {
  const std::string prefix = "." + t.name + ".";
  std::vector<std::string> copies;
  std::vector<std::string> libzip_copies;
  const int fd =
      openat(platform::descriptor(t.place.directory), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
  if (dir == nullptr && fd >= 0) ::close(fd);
  if (dir == nullptr) return;  // then the leftovers wait for the next update
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix)) continue;
    if (name.size() == prefix.size() + suffix_length) copies.emplace_back(name);
    if (name.size() == prefix.size() + 2 * suffix_length + 1 &&
        name[prefix.size() + suffix_length] == '.') {
      libzip_copies.emplace_back(name);
    }
  }
  closedir(dir);
  std::vector<std::string> live;
  for (const std::string& name : copies) {
    const unique_fd copy(open_regular(platform::descriptor(t.place.directory), name, O_RDONLY));
    struct stat st {};
    if (copy.fd < 0 || fstat(copy.fd, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (flock(copy.fd, LOCK_EX | LOCK_NB) == 0) {
      unlinkat(platform::descriptor(t.place.directory), name.c_str(),
               0);  // a leftover that stays goes next time
    } else {
      live.push_back(name);
    }
  }
  for (const std::string& name : libzip_copies) {
    struct stat st {};
    if (std::find(live.begin(), live.end(), name.substr(0, prefix.size() + suffix_length)) ==
            live.end() &&
        fstatat(platform::descriptor(t.place.directory), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) ==
            0 &&
        S_ISREG(st.st_mode)) {
      unlinkat(platform::descriptor(t.place.directory), name.c_str(), 0);
    }
  }
}

// The new archive's hidden copy beside the archive, ".NAME.XXXXXX" with a random suffix of this
// run's own, never a file that was there before; removed again unless it was put in place.
struct new_copy {
  const target& t;
  std::string name;
  unique_fd file{-1};
  bool placed = false;
  explicit new_copy(const target& owner) : t(owner) {}
  new_copy(const new_copy&) = delete;
  new_copy& operator=(const new_copy&) = delete;
  ~new_copy() {
    if (file.fd >= 0 && !placed) unlinkat(platform::descriptor(t.place.directory), name.c_str(), 0);
  }
};

outcome create_copy(new_copy& copy) {
  static constexpr char letters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < tries; ++attempt) {
    unsigned char random[suffix_length];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
      return fail(copy.t, "no random name for the new archive: " + reason());
    }
    copy.name = "." + copy.t.name + ".";
    for (const unsigned char byte : random) copy.name += letters[byte % (sizeof letters - 1)];
    copy.file.fd = openat(platform::descriptor(copy.t.place.directory), copy.name.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (copy.file.fd >= 0) {
      // Locked for as long as this run lives, so that no other run takes it for a leftover.
      if (flock(copy.file.fd, LOCK_EX) != 0) return cannot_write(copy.t, errno);
      return outcome::done;
    }
    if (errno != EEXIST) return cannot_write(copy.t, errno);
  }
  return fail(copy.t, "cannot write in " + shown_directory(copy.t.directory) +
                          ": every name tried for the new " + "archive was taken");
}

// Puts the flushed copy at the archive's name: over the archive that was read, if it is still
// the one there, or at a free name, never over an archive that another program created meanwhile.
outcome put_in_place(new_copy& copy, bool existed, const struct stat& old) {
  const target& t = copy.t;
  const int dir = platform::descriptor(t.place.directory);
  if (existed) {
    struct stat now {};
    if (fstatat(dir, t.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !same_file(now, old)) {
      return outcome::retry;
    }
    if (renameat(dir, copy.name.c_str(), dir, t.name.c_str()) != 0) return cannot_write(t, errno);
  } else if (renameat2(dir, copy.name.c_str(), dir, t.name.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) return outcome::retry;
    if (errno != EINVAL) return cannot_write(t, errno);
    // A file system that cannot rename without replacing can still link only to a free name.
    if (linkat(dir, copy.name.c_str(), dir, t.name.c_str(), 0) != 0) {
      return errno == EEXIST ? outcome::retry : cannot_write(t, errno);
    }
    unlinkat(dir, copy.name.c_str(), 0);  // a name left over goes with the next update
  }
  copy.placed = true;
  return fsync(dir) == 0 ? outcome::done : cannot_write(t, errno);
}

// Writes the archive with the changed members into a new copy and puts it in place.
outcome write_archive(new_copy& copy, unique_zip& za, archive_io& io, bool existed,
                      const struct stat& old, std::vector<packed_member>& changed) {
  const target& t = copy.t;
  if (!add_files(za.get(), changed)) return fail(t, zip_strerror(za.get()));
  if (const outcome created = create_copy(copy); created != outcome::done) return created;
  // The mode is set before the copy is flushed, so that it reaches the disk with the data.
  const mode_t mode = existed ? (old.st_mode & 07777) : new_file_mode();
  if (fchmod(copy.file.fd, mode) != 0) return cannot_write(t, errno);
  io.out = copy.file.fd;
  zip_t* const writing = za.release();
  if (zip_close(writing) != 0) {
    za.reset(writing);  // a failed close leaves the archive to be discarded
    if (io.write_error == 0) return fail(t, zip_strerror(writing));
    return cannot_write(t, io.write_error);
  }
  return put_in_place(copy, existed, old);
}

outcome try_update(const target& t, const std::vector<member_file>& files, int level) {
  unique_fd lock(-1);
  if (const outcome locked = lock_archive(t, lock); locked != outcome::done) return locked;
  unique_fd old(-1);
  struct stat old_st {};
  if (const outcome opened = open_archive(t, old, old_st); opened != outcome::done) return opened;
  const bool existed = old.fd >= 0;

  archive_io io;
  io.in = old.fd;
  io.in_size = existed ? static_cast<std::uint64_t>(old_st.st_size) : 0;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_function_create(archive_source, &io, &error);
  if (source == nullptr) return fail(t, zip_error_text(error));
  // A file of no bytes holds no entries: it is taken for an empty archive.
  unique_zip za(
      zip_open_from_source(source, io.in_size > 0 ? ZIP_CHECKCONS : ZIP_TRUNCATE, &error));
  if (za == nullptr) {
    zip_source_free(source);
    return fail(t, "cannot be read as a zip archive: " + zip_error_text(error));
  }
  zip_error_fini(&error);
  remove_leftovers(t);

  std::map<std::string, entry_digest> entries;
  const zip_int64_t count = zip_get_num_entries(za.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(za.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) == 0) {
      entries[st.name] = {st.size, st.crc};
    }
  }
  std::vector<packed_member> changed;
  std::vector<std::string> report;
  for (const member_file& file : files) {
    const auto entry = entries.find(file.name);
    file_digest digest;
    const bool known = entry != entries.end();
    const outcome read =
        digest_file(t, file, known ? std::optional(entry->second.size) : std::nullopt, digest);
    if (read != outcome::done) return read;
    if (existed && same_file(digest.st, old_st)) continue;
    if (known && digest.crc == entry->second.crc) {
      report.push_back("unchanged: " + file.name);
      continue;
    }
    report.push_back((known ? " updating: " : "   adding: ") + file.name);
    changed.emplace_back();
    if (const outcome packed = pack_member(t, file, level, changed.back());
        packed != outcome::done) {
      return packed;
    }
  }

  if (!changed.empty()) {
    new_copy copy(t);
    const outcome written = write_archive(copy, za, io, existed, old_st, changed);
    if (written != outcome::done) return written;
  }
  for (const std::string& line : report) std::printf("%s\n", line.c_str());
  return outcome::done;
}

}  // namespace

bool update_archive(const archive_place& place, const std::vector<member_file>& files, int level) {
  const platform::path_parts parts = platform::split_path(place.archive);
  const target t{place, std::string(parts.name), std::string(parts.directory)};
  if (t.name.empty()) return fail(t, "names a directory, not an archive") == outcome::done;
  // Looked at before the lock file is made, so that a refused archive leaves nothing behind.
  struct stat st {};
  if (fstatat(platform::descriptor(place.directory), t.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) ==
          0 &&
      !S_ISREG(st.st_mode)) {
    return (S_ISLNK(st.st_mode) ? refuse_link(t) : fail(t, "not a plain file")) == outcome::done;
  }
  for (int attempt = 0; attempt < tries; ++attempt) {
    const outcome result = try_update(t, files, level);
    if (result != outcome::retry) return result == outcome::done;
  }
  return fail(t, "it or its lock file was replaced by another program during each of " +
                     std::to_string(tries) + " tries; left as it is") == outcome::done;
}
