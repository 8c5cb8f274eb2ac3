#include "pkzip/archive_file-posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "pkzip/access-posix.h"
#include "pkzip/archive_file.h"
#include "pkzip/hidden_files.h"
#include "platform/directory_access-posix.h"

struct lock_state {
  int fd;
};

struct archive_state {
  int fd;
  struct stat st;
};

struct copy_state {
  int directory;  // that of the archive, open for as long as the run
  std::string name;
  int fd;
  bool placed = false;
};

struct member_state {
  int fd;
  struct stat st;
};

struct noted_member {
  const member_file* file;
  file_access access;
  // Read at its open; for one found unchanged at its look, once an archive is written.
  bool read = false;
  bool left_out = false;  // its access could not be read, or the archive's owner may not read it
};

struct access_state {
  std::vector<noted_member> members;
};

// A failed close loses nothing: the other files are only read, and a copy is flushed before it
// is put in place, or else removed.
template <>
void platform::closer<lock_state>::operator()(lock_state* state) const {
  ::close(state->fd);
  delete state;
}

template <>
void platform::closer<archive_state>::operator()(archive_state* state) const {
  ::close(state->fd);
  delete state;
}

template <>
void platform::closer<copy_state>::operator()(copy_state* state) const {
  // A copy that stays is a leftover, which the next update removes.
  if (!state->placed) unlinkat(state->directory, state->name.c_str(), 0);
  ::close(state->fd);
  delete state;
}

template <>
void platform::closer<member_state>::operator()(member_state* state) const {
  ::close(state->fd);
  delete state;
}

template <>
void platform::closer<access_state>::operator()(access_state* state) const {
  delete state;
}

namespace {

// How many random names the copy tries, each taken one being a file that another program made
// at that very moment, before it gives up.
constexpr int name_tries = 8;

std::string reason() { return std::strerror(errno); }

int directory_fd(const target& t) { return platform::descriptor(t.place.directory); }

// After a plain-file check that failed: true when it found a file of another type, false when the
// system gave no status at all, which leaves `st` empty (every file has a type) and errno set.
bool other_type(const struct stat& st) { return (st.st_mode & S_IFMT) != 0; }

file_time time_of(const struct timespec& time) {
  return {time.tv_sec, static_cast<std::uint32_t>(time.tv_nsec)};
}

member_status status_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_size), time_of(st.st_mtim), time_of(st.st_atim),
          time_of(st.st_ctim), st.st_mode};
}

int open_regular(int directory, const std::string& name, int flags) {
  return openat(directory, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
}

// The copies in `dir` beside the archive `archive`, of live runs and of killed ones. Nothing when
// the directory cannot be listed: then the leftovers wait for the next update.
void list_copies(int dir, std::string_view archive, std::vector<std::string>& found) {
  const int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = fd < 0 ? nullptr : fdopendir(fd);
  if (listing == nullptr && fd >= 0) ::close(fd);
  if (listing == nullptr) return;
  while (const dirent* entry = readdir(listing)) {
    if (is_copy_name(archive, entry->d_name)) found.emplace_back(entry->d_name);
  }
  closedir(listing);
}

mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The archive's owner may always read and write it; its group and others never get more than the
// old archive (or a new file) gives them, nor more than any member gives them.
mode_t copy_mode(const archive_read& old, mode_t members_mode) {
  const mode_t base = old ? (old->st.st_mode & 0777) : new_file_mode();
  return (base & S_IRWXU) | S_IRUSR | S_IWUSR | (base & members_mode & (S_IRWXG | S_IRWXO));
}

// An archive whose owner may not write it is protected, as a day log is, even from root, who
// could; one that this run may not write is another's, which a rename would take over. A name
// gone meanwhile is the archive replaced: the update starts again.
outcome check_replaceable(const target& t, const archive_state& old) {
  if ((old.st.st_mode & S_IWUSR) == 0) return refuse_read_only(t);
  if (faccessat(directory_fd(t), t.name.c_str(), W_OK, AT_EACCESS) == 0) return outcome::done;
  return errno == ENOENT ? outcome::retry : cannot_write_archive(t, errno);
}

// Reads the access of the member found unchanged at its look, as its file is now. A member that
// this run may not open is one that the archive's owner may not read: a run that is not root's
// gives its new archive its own user.
outcome read_looked_at(const target& t, noted_member& noted) {
  const member_file& file = *noted.file;
  const int fd = openat(platform::descriptor(*file.directory), file.name.c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    noted.left_out = true;
    return errno == EACCES ? refuse_unreadable_member(t, file) : cannot_read(t, file, errno);
  }
  struct stat st {};
  bool kept = true;
  outcome result = outcome::done;
  if (!platform::stat_plain_file(fd, st)) {
    result = other_type(st) ? member_not_plain_file(t, file) : cannot_read(t, file, errno);
  } else if (!read_file_access(fd, st, noted.access, kept)) {
    result = cannot_read(t, file, errno);
  }
  ::close(fd);
  noted.read = result == outcome::done;
  noted.left_out = result == outcome::left_out;
  return result;
}

// The groups of the user `uid` as the user database lists them; none for a user it does not
// know, who then reads only what others may.
std::vector<gid_t> groups_of(uid_t uid) {
  std::vector<char> buffer(1 << 14);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return {};
  }
  int count = 32;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  while (getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count));
  }
  groups.resize(static_cast<std::size_t>(count));
  return groups;
}

// Leaves out each member that the copy's owner, of the status `st`, may not read. A run whose
// user owns the copy has opened every member; root gives the copy another user, whose groups
// decide.
void check_owner_reads(const target& t, const struct stat& st, std::vector<noted_member>& members) {
  if (st.st_uid == geteuid()) return;
  const std::vector<gid_t> groups = groups_of(st.st_uid);
  for (noted_member& noted : members) {
    if (!noted.left_out && !may_read(noted.access, st.st_uid, groups)) {
      refuse_unreadable_member(t, *noted.file);
      noted.left_out = true;
    }
  }
}

// Gives the copy, of the status `st`, no more access than `old` (or a new file) and the members
// give, as create_copy says.
outcome narrow_copy(const target& t, const archive_read& old, const copy_state& copy,
                    const struct stat& st, const std::vector<noted_member>& members) {
  std::vector<const file_access*> accesses;
  mode_t members_mode = 0777;
  for (const noted_member& noted : members) {
    if (noted.left_out) continue;
    accesses.push_back(&noted.access);
    members_mode &= mode_of(noted.access);
  }
  // It starts from the access of `old`, or else the one it was created with (its directory's
  // default ACL), as its own owner and group.
  file_access access;
  bool kept = true;
  if (!read_file_access(old ? old->fd : copy.fd, st, access, kept)) return cannot_write(t, errno);
  set_mode(access, copy_mode(old, members_mode));
  narrow_access(access, accesses, kept);
  // The mode comes last: it sets the ACL's mask.
  if ((kept && !write_file_access(copy.fd, access)) || fchmod(copy.fd, mode_of(access)) != 0) {
    return cannot_write(t, errno);
  }
  return outcome::done;
}

// Gives the copy the owner and group of `old` where this run may: root may give both, another
// user a group that it is in. The caller's own are left otherwise, as any program's new file.
bool copy_owner(const archive_state& old, int copy) {
  if (fchown(copy, old.st.st_uid, old.st.st_gid) == 0) return true;
  if (errno != EPERM) return false;
  return fchown(copy, static_cast<uid_t>(-1), old.st.st_gid) == 0 || errno == EPERM;
}

// Locks the new copy for as long as this run lives, so that no other run takes it for a
// leftover, and gives it its owner, ACL and mode before it is flushed, so that they reach the
// disk with the data.
outcome prepare_copy(const target& t, const archive_read& old, std::vector<noted_member>& members,
                     const copy_state& copy) {
  if (old && !copy_owner(*old, copy.fd)) return cannot_write(t, errno);
  struct stat st {};
  if (fstat(copy.fd, &st) != 0) return cannot_write(t, errno);
  check_owner_reads(t, st, members);
  return narrow_copy(t, old, copy, st, members);
}

// Creates a hidden file of a copy's name beside the archive, never one that was there before,
// locked for as long as this run lives, so that no other run takes it for a leftover.
outcome create_hidden(const target& t, archive_copy& copy) {
  const int dir = directory_fd(t);
  for (int attempt = 0; attempt < name_tries; ++attempt) {
    unsigned char random[copy_suffix_length];
    if (getentropy(random, sizeof random) != 0) {
      return no_random_name(t, errno);
    }
    std::string name = copy_name(t.name, random);
    const int fd =
        openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      copy.reset(new copy_state{dir, std::move(name), fd});
      return flock(fd, LOCK_EX) == 0 ? outcome::done : cannot_write(t, errno);
    }
    if (errno != EEXIST) return cannot_write(t, errno);
  }
  return every_name_taken(t);
}

}  // namespace

outcome check_archive_name(const target& t) {
  struct stat st {};
  if (platform::stat_plain_file_at(directory_fd(t), t.name.c_str(), st) || !other_type(st)) {
    return outcome::done;
  }
  return S_ISLNK(st.st_mode) ? refuse_link(t) : not_plain_file(t);
}

outcome lock_archive(const target& t, archive_lock& lock) {
  const int dir = directory_fd(t);
  const std::string lock_name = lock_file_name(t.name);
  const int fd = open_regular(dir, lock_name, O_RDONLY | O_CREAT);
  if (fd < 0) {
    const int error = errno;
    struct stat st {};
    const bool exists = platform::stat_plain_file_at(dir, lock_name.c_str(), st) || other_type(st);
    return exists ? cannot_open_lock_file(t, error) : cannot_write(t, error);
  }
  lock.reset(new lock_state{fd});
  struct stat opened {};
  if (!platform::stat_plain_file(fd, opened)) {
    return other_type(opened) ? lock_file_not_a_file(t) : cannot_lock(t, errno);
  }
  int result;
  do {
    result = flock(fd, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return cannot_lock(t, errno);
  struct stat named {};
  if (!platform::stat_plain_file_at(dir, lock_name.c_str(), named) ||
      !platform::same_file(opened, named)) {
    return outcome::retry;
  }
  return outcome::done;
}

outcome open_archive(const target& t, archive_read& archive) {
  const int fd = open_regular(directory_fd(t), t.name, O_RDONLY);
  if (fd < 0) {
    if (errno == ENOENT) return outcome::done;
    return errno == ELOOP ? refuse_link(t) : fail(t, reason());
  }
  archive.reset(new archive_state{fd, {}});
  if (!platform::stat_plain_file(fd, archive->st)) {
    return other_type(archive->st) ? not_plain_file(t) : fail(t, reason());
  }
  return outcome::done;
}

std::uint64_t archive_size(const archive_read& archive) {
  return archive ? static_cast<std::uint64_t>(archive->st.st_size) : 0;
}

std::int64_t read_archive(const archive_read& archive, std::uint64_t at, void* data,
                          std::uint64_t length, int& error) {
  return platform::read_some_at(archive->fd, at, data, length, error);
}

// A live run holds a lock on its copy; every other copy is a leftover, and removed. Called with
// the archive locked, so no run on it is between its copy and its rename. No other file has a
// copy's name: the lock file, the sysop's own files and what earlier versions left stay.
void remove_leftovers(const target& t) {
  const int dir = directory_fd(t);
  std::vector<std::string> found;
  list_copies(dir, t.name, found);
  for (const std::string& name : found) {
    const int copy = open_regular(dir, name, O_RDONLY);
    if (copy < 0) continue;
    struct stat st {};
    if (platform::stat_plain_file(copy, st) && flock(copy, LOCK_EX | LOCK_NB) == 0) {
      unlinkat(dir, name.c_str(), 0);  // a leftover that stays goes next time
    }
    ::close(copy);
  }
}

outcome create_copy(const target& t, const archive_read& old, members_access& members,
                    archive_copy& copy, std::vector<const member_file*>& left_out) {
  if (const outcome checked = check_replaceable(t, old); checked != outcome::done) return checked;
  if (!members) members.reset(new access_state);
  for (noted_member& member : members->members) {
    if (member.read) continue;
    if (const outcome read = read_looked_at(t, member);
        read != outcome::done && read != outcome::left_out) {
      return read;
    }
  }
  outcome created = create_hidden(t, copy);
  if (created == outcome::done) created = prepare_copy(t, old, members->members, *copy);
  for (const noted_member& member : members->members) {
    if (member.left_out) left_out.push_back(member.file);
  }
  return created;
}

outcome check_replaceable(const target& t, const archive_read& old) {
  return old ? check_replaceable(t, *old) : outcome::done;
}

outcome create_scratch(const target& t, archive_copy& scratch) { return create_hidden(t, scratch); }

std::int64_t read_copy(const archive_copy& copy, std::uint64_t at, void* data, std::uint64_t length,
                       int& error) {
  return platform::read_some_at(copy->fd, at, data, length, error);
}

bool write_copy(const archive_copy& copy, std::uint64_t at, const void* data, std::uint64_t length,
                int& error) {
  const auto* bytes = static_cast<const char*>(data);
  for (std::uint64_t done = 0; done < length;) {
    const ssize_t put =
        ::pwrite(copy->fd, bytes + done, length - done, static_cast<off_t>(at + done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) {
      error = errno;
      return false;
    }
    done += static_cast<std::uint64_t>(put);
  }
  return true;
}

bool flush_copy(const archive_copy& copy, int& error) {
  if (fsync(copy->fd) == 0) return true;
  error = errno;
  return false;
}

outcome put_in_place(const target& t, const archive_read& old, archive_copy& copy) {
  const int dir = directory_fd(t);
  const char* const name = t.name.c_str();
  const char* const copy_name = copy->name.c_str();
  if (old) {
    struct stat now {};
    if (!platform::stat_plain_file_at(dir, name, now) || !platform::same_file(now, old->st)) {
      return outcome::retry;
    }
    if (renameat(dir, copy_name, dir, name) != 0) return cannot_write(t, errno);
  } else if (const int error = rename_to_free_name(dir, copy_name, name); error != 0) {
    if (error == EEXIST) return outcome::retry;
    if (error != EINVAL) return cannot_write(t, error);
    // A file system that cannot rename without replacing can still link only to a free name.
    if (linkat(dir, copy_name, dir, name, 0) != 0) {
      return errno == EEXIST ? outcome::retry : cannot_write(t, errno);
    }
    unlinkat(dir, copy_name, 0);  // a name left over goes with the next update
  }
  copy->placed = true;
  return fsync(dir) == 0 ? outcome::done : cannot_write(t, errno);
}

outcome look_at_member(const target& t, const member_file& file, member_look& look) {
  struct stat st {};
  if (!platform::stat_plain_file_at(platform::descriptor(*file.directory), file.name.c_str(), st)) {
    // In the words of the open that would have met it: O_NOFOLLOW refuses a link with ELOOP.
    if (!other_type(st)) return cannot_read(t, file, errno);
    return S_ISLNK(st.st_mode) ? cannot_read(t, file, ELOOP) : member_not_plain_file(t, file);
  }
  look = {status_of(st), platform::identity_of(st)};
  return outcome::done;
}

bool is_archive(const member_look& look, const archive_read& archive) {
  return archive && look.identity == platform::identity_of(archive->st);
}

outcome open_member(const target& t, const member_file& file, member_read& member) {
  // Without O_NONBLOCK, a FIFO put at the name since the search would make the open wait.
  const int fd = openat(platform::descriptor(*file.directory), file.name.c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return cannot_read(t, file, errno);
  member.reset(new member_state{fd, {}});
  if (!platform::stat_plain_file(fd, member->st)) {
    return other_type(member->st) ? member_not_plain_file(t, file) : cannot_read(t, file, errno);
  }
  return outcome::done;
}

void note_member(members_access& members, const member_file& file) {
  if (!members) members.reset(new access_state);
  members->members.push_back({&file, {}});
}

outcome note_member(const target& t, members_access& members, const member_file& file,
                    const member_read& member) {
  if (!members) members.reset(new access_state);
  noted_member noted{&file, {}, true};
  bool kept = true;
  if (!read_file_access(member->fd, member->st, noted.access, kept))
    return cannot_read(t, file, errno);
  members->members.push_back(std::move(noted));
  return outcome::done;
}

member_status status_of(const member_read& member) { return status_of(member->st); }

platform::file_identity identity_of(const member_read& member) {
  return platform::identity_of(member->st);
}

bool is_archive(const member_read& member, const archive_read& archive) {
  return archive && platform::same_file(member->st, archive->st);
}

std::int64_t read_member(const member_read& member, void* data, std::uint64_t length, int& error) {
  return platform::read_some(member->fd, data, length, error);
}
