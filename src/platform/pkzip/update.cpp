#include "platform/pkzip/update.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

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

// Reads the file's status and, when its size is `entry_size`, its CRC-32: only then can it be
// unchanged, and only then is the read worth it.
int open_member(const member_file& file) {
  return openat(file.directory, file.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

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

// The data of a member file for libzip, read when the archive is written: the file is opened
// then, without following a symbolic link, and must still be a plain file.
struct member_source {
  const member_file* file;
  time_t mtime;
  int fd = -1;
  zip_error_t error{};
};

zip_int64_t fail_source(member_source& source, int code) {
  zip_error_set(&source.error, code, errno);
  return -1;
}

zip_int64_t read_member(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto& source = *static_cast<member_source*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN: {
      source.fd = open_member(*source.file);
      struct stat st {};
      if (source.fd < 0 || fstat(source.fd, &st) != 0) return fail_source(source, ZIP_ER_OPEN);
      if (!S_ISREG(st.st_mode)) return fail_source(source, ZIP_ER_OPEN);
      return 0;
    }
    case ZIP_SOURCE_READ:
      for (;;) {
        const ssize_t got = ::read(source.fd, data, length);
        if (got >= 0) return got;
        if (errno != EINTR) return fail_source(source, ZIP_ER_READ);
      }
    case ZIP_SOURCE_CLOSE:
      ::close(source.fd);
      source.fd = -1;
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->mtime = source.mtime;
      st->valid |= ZIP_STAT_MTIME;
      return sizeof *st;
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&source.error, data, length);
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&source.error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

bool add_files(zip_t* za, std::vector<member_source>& sources, int level) {
  for (member_source& member : sources) {
    zip_source_t* source = zip_source_function(za, read_member, &member);
    if (source == nullptr) return false;
    const zip_int64_t index =
        zip_file_add(za, member.file->name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS);
    if (index < 0) {
      zip_source_free(source);
      return false;
    }
    const auto at = static_cast<zip_uint64_t>(index);
    // The level counts only with the deflate method named.
    if (zip_set_file_compression(za, at, level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 static_cast<zip_uint32_t>(level)) != 0 ||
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

enum class outcome { done, failed, retry };

// Writes the new archive into `temp` (which holds a copy of the old archive, or nothing), flushes
// it and puts it in the archive's place.
outcome write_archive(const std::string& archive, const std::string& temp, bool existed,
                      mode_t mode, std::vector<member_source>& changed, int level) {
  int code = 0;
  zip_t* za = zip_open(temp.c_str(), existed ? 0 : ZIP_TRUNCATE, &code);
  if (za == nullptr) {
    report_failure(archive, zip_error_text(code));
    return outcome::failed;
  }
  if (!add_files(za, changed, level) || zip_close(za) != 0) {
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
  }

  std::vector<member_source> changed;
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
    changed.push_back({&file, digest.st.st_mtime});
  }

  if (!changed.empty()) {
    std::string temp = directory_of(archive) + "." + base_name(archive) + ".XXXXXX";
    const unique_fd temp_fd(mkostemp(temp.data(), O_CLOEXEC));
    if (temp_fd.fd < 0) {
      report_errno(temp);
      return outcome::failed;
    }
    if (existed && !copy_file(lock.fd, temp_fd.fd)) {
      report_errno(temp);
      ::unlink(temp.c_str());
      return outcome::failed;
    }
    const mode_t mode = existed ? (locked.st_mode & 07777) : new_file_mode();
    const outcome written = write_archive(archive, temp, existed, mode, changed, level);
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
