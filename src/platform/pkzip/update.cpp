#include "platform/pkzip/update.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>

namespace {

struct unique_fd {
  int fd = -1;
  explicit unique_fd(int descriptor) : fd(descriptor) {}
  unique_fd(const unique_fd&) = delete;
  unique_fd& operator=(const unique_fd&) = delete;
  ~unique_fd() {
    if (fd >= 0) ::close(fd);
  }
};

bool report_failure(const std::string& what, const std::string& why) {
  std::fprintf(stderr, "pkzip: %s: %s\n", what.c_str(), why.c_str());
  return false;
}

bool report_errno(const std::string& what) { return report_failure(what, std::strerror(errno)); }

std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens and locks the archive; -1 with errno ENOENT when there is none. A run that held the lock
// may have renamed a new archive over the one this run was waiting for: then lock that one.
int lock_archive(const std::string& archive, struct stat& locked) {
  for (;;) {
    const int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat named {};
    int result;
    do {
      result = flock(fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result == 0 && fstat(fd, &locked) == 0 && stat(archive.c_str(), &named) == 0 &&
        same_file(locked, named)) {
      return fd;
    }
    const int error = errno;
    ::close(fd);
    if (result != 0) {
      errno = error;
      return -1;
    }
  }
}

struct file_digest {
  struct stat st {};
  std::optional<std::uint32_t> crc;
};

int open_member(const member_file& file) {
  return openat(file.directory, file.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

// Reads the file's status and, when its size is `entry_size`, its CRC-32: only then can it be
// unchanged, and only then is the read worth it.
bool digest_file(const member_file& file, std::optional<std::uint64_t> entry_size,
                 file_digest& digest) {
  const unique_fd in(open_member(file));
  if (in.fd < 0 || fstat(in.fd, &digest.st) != 0) return report_errno(file.name);
  if (!S_ISREG(digest.st.st_mode)) return report_failure(file.name, "not a plain file");
  if (entry_size != static_cast<std::uint64_t>(digest.st.st_size)) return true;
  uLong crc = crc32(0, nullptr, 0);
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(in.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return report_errno(file.name);
    if (got == 0) break;
    crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(got));
  }
  digest.crc = static_cast<std::uint32_t>(crc);
  return true;
}

struct entry_digest {
  std::uint64_t size;
  std::uint32_t crc;
};

std::string zip_error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// Reads the size and CRC-32 of every entry of the locked archive `fd`.
bool read_entries(const std::string& archive, int fd,
                  std::map<std::string, entry_digest>& entries) {
  const int copy = dup(fd);
  if (copy < 0) return report_errno(archive);
  int code = 0;
  zip_t* za = zip_fdopen(copy, ZIP_CHECKCONS, &code);
  if (za == nullptr) {
    ::close(copy);
    return report_failure(archive, "cannot be read as a zip archive: " + zip_error_text(code));
  }
  const zip_int64_t count = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) == 0) {
      entries[st.name] = {st.size, st.crc};
    }
  }
  zip_discard(za);
  return true;
}

bool copy_file(int from, int to) {
  char buffer[1 << 16];
  off_t at = 0;
  for (;;) {
    const ssize_t got = ::pread(from, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(to, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return false;
      done += put;
    }
    at += got;
  }
}

// A member file's data as it goes into the archive. It is read once, without following a
// symbolic link, and compressed here with zlib's usual memory level: libzip's own deflate takes
// the largest, which costs a fifth more time for archives no smaller. libzip then only copies it.
struct packed_member {
  const member_file* file;
  std::uint16_t method;  // ZIP_CM_DEFLATE, or ZIP_CM_STORE for level 0
  time_t mtime = 0;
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

bool pack_member(const member_file& file, int level, packed_member& packed) {
  const unique_fd in(open_member(file));
  struct stat st {};
  if (in.fd < 0 || fstat(in.fd, &st) != 0) return report_errno(file.name);
  if (!S_ISREG(st.st_mode)) return report_failure(file.name, "not a plain file");
  packed.file = &file;
  packed.method = level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
  packed.mtime = st.st_mtime;
  z_stream stream{};
  if (level != 0 &&
      deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return report_failure(file.name, "no memory to compress it");
  }
  uLong crc = crc32(0, nullptr, 0);
  char buffer[1 << 16];
  bool read_all = true;
  for (;;) {
    const ssize_t got = ::read(in.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      read_all = report_errno(file.name);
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
  return read_all;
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
      st->mtime = member.mtime;
      st->valid |=
          ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_MTIME;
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
        zip_file_set_mtime(za, at, member.mtime, 0) != 0) {
      return false;
    }
  }
  return true;
}

bool sync_path(const std::string& path, int flags, mode_t mode) {
  const unique_fd fd(::open(path.c_str(), flags | O_CLOEXEC));
  return fd.fd >= 0 && (mode == 0 || fchmod(fd.fd, mode) == 0) && fsync(fd.fd) == 0;
}

mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// A run killed while it wrote the archive leaves its copy beside it, ".NAME.XXXXXX", and perhaps
// libzip's, ".NAME.XXXXXX.XXXXXX". A live run holds a lock on its copy; every other such file is
// removed. Called with the archive locked, so no run on it is between its copy and its rename.
void remove_leftovers(const std::string& archive) {
  const std::string directory = directory_of(archive);
  const std::string prefix = "." + base_name(archive) + ".";
  constexpr std::size_t suffix = 6;  // the length of mkstemp's XXXXXX
  std::vector<std::string> copies;
  std::vector<std::string> libzip_copies;
  if (DIR* dir = opendir(directory.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (!name.starts_with(prefix)) continue;
      if (name.size() == prefix.size() + suffix) copies.emplace_back(name);
      if (name.size() == prefix.size() + 2 * suffix + 1 && name[prefix.size() + suffix] == '.') {
        libzip_copies.emplace_back(name);
      }
    }
    closedir(dir);
  }
  std::vector<std::string> live;
  for (const std::string& name : copies) {
    const std::string path = directory + name;
    const unique_fd copy(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (copy.fd < 0 || fstat(copy.fd, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (flock(copy.fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlink(path.c_str());
    } else {
      live.push_back(name);
    }
  }
  for (const std::string& name : libzip_copies) {
    const std::string path = directory + name;
    struct stat st {};
    if (std::find(live.begin(), live.end(), name.substr(0, prefix.size() + suffix)) == live.end() &&
        lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      ::unlink(path.c_str());
    }
  }
}

enum class outcome { done, failed, retry };

// Writes the new archive into `temp` (which holds a copy of the old archive, or nothing), flushes
// it and puts it in the archive's place.
outcome write_archive(const std::string& archive, const std::string& temp, bool existed,
                      mode_t mode, std::vector<packed_member>& changed) {
  int code = 0;
  zip_t* za = zip_open(temp.c_str(), existed ? 0 : ZIP_TRUNCATE, &code);
  if (za == nullptr) {
    report_failure(archive, zip_error_text(code));
    return outcome::failed;
  }
  if (!add_files(za, changed) || zip_close(za) != 0) {
    report_failure(archive, zip_strerror(za));
    zip_discard(za);
    return outcome::failed;
  }
  if (!sync_path(temp, O_RDONLY, mode)) {
    report_errno(temp);
    return outcome::failed;
  }
  if (existed) {
    if (rename(temp.c_str(), archive.c_str()) != 0) {
      report_errno(archive);
      return outcome::failed;
    }
  } else {
    // Another run may have created the archive meanwhile: never replace it unlocked.
    if (link(temp.c_str(), archive.c_str()) != 0) {
      if (errno == EEXIST) return outcome::retry;
      report_errno(archive);
      return outcome::failed;
    }
    ::unlink(temp.c_str());
  }
  if (!sync_path(directory_of(archive), O_RDONLY | O_DIRECTORY, 0)) {
    report_errno(directory_of(archive));
    return outcome::failed;
  }
  return outcome::done;
}

outcome try_update(const std::string& archive, const std::vector<member_file>& files, int level) {
  struct stat locked {};
  const unique_fd lock(lock_archive(archive, locked));
  const bool existed = lock.fd >= 0;
  if (!existed && errno != ENOENT) {
    report_errno(archive);
    return outcome::failed;
  }
  std::map<std::string, entry_digest> entries;
  if (existed) {
    if (locked.st_size == 0) {
      report_failure(archive, "an empty file is not a zip archive");
      return outcome::failed;
    }
    if (!read_entries(archive, lock.fd, entries)) return outcome::failed;
    remove_leftovers(archive);
  }

  std::vector<packed_member> changed;
  std::vector<std::string> report;
  for (const member_file& file : files) {
    const auto entry = entries.find(file.name);
    file_digest digest;
    const bool known = entry != entries.end();
    if (!digest_file(file, known ? std::optional(entry->second.size) : std::nullopt, digest)) {
      return outcome::failed;
    }
    if (existed && same_file(digest.st, locked)) continue;
    if (known && digest.crc == entry->second.crc) {
      report.push_back("unchanged: " + file.name);
      continue;
    }
    report.push_back((entry == entries.end() ? "   adding: " : " updating: ") + file.name);
    changed.emplace_back();
    if (!pack_member(file, level, changed.back())) return outcome::failed;
  }

  if (!changed.empty()) {
    std::string temp = directory_of(archive) + "." + base_name(archive) + ".XXXXXX";
    const unique_fd temp_fd(mkostemp(temp.data(), O_CLOEXEC));
    if (temp_fd.fd < 0) {
      report_errno(temp);
      return outcome::failed;
    }
    // Locked for as long as this run lives, so that no other run takes it for a leftover.
    if (flock(temp_fd.fd, LOCK_EX) != 0) {
      report_errno(temp);
      ::unlink(temp.c_str());
      return outcome::failed;
    }
    if (existed && !copy_file(lock.fd, temp_fd.fd)) {
      report_errno(temp);
      ::unlink(temp.c_str());
      return outcome::failed;
    }
    const mode_t mode = existed ? (locked.st_mode & 07777) : new_file_mode();
    const outcome written = write_archive(archive, temp, existed, mode, changed);
    if (written != outcome::done) {
      ::unlink(temp.c_str());
      return written;
    }
  }
  for (const std::string& line : report) std::printf("%s\n", line.c_str());
  return outcome::done;
}

}  // namespace

bool update_archive(const std::string& archive, const std::vector<member_file>& files, int level) {
  for (;;) {
    const outcome result = try_update(archive, files, level);
    if (result != outcome::retry) return result == outcome::done;
  }
}
