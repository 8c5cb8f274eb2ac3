#include "pkzip/update.h"

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dos/letter_case.h"
#include "pkzip/archive_file.h"
#include "pkzip/archive_source.h"
#include "pkzip/entry_metadata.h"
#include "pkzip/messages.h"
#include "pkzip/outcome.h"
#include "pkzip/packing.h"
#include "platform/path.h"
#include "zipio/archive_bytes.h"

namespace {

// How many times an update starts again after losing a race with another program (the archive,
// its lock file or a member replaced meanwhile) before it gives up.
constexpr unsigned tries = 8;

// What becomes of a file of the update, as its line on standard output says.
struct file_report {
  const message<const char*>* line;
  std::string name;
};

std::string zip_error_text(zip_error_t& error) {
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// A member to be stored anew, and the entries of its name that it takes the place of.
struct change {
  packed_member member;
  std::optional<zip_uint64_t> replaces{};  // the entry whose place it takes, if any
  bool renames = false;                    // that entry's name is another spelling of the member's
  std::vector<zip_uint64_t> removed{};     // the other entries of its name, which go
};

// Puts each change's member into the archive in the place of the entry it replaces, or at its
// end, and removes the other entries of its name. Removing an entry leaves every other one at its
// index until the archive is written.
bool add_files(zip_t* za, std::vector<change>& changes) {
  // First, so that no entry that goes keeps a name that a rename gives.
  for (const change& c : changes) {
    for (const zip_uint64_t index : c.removed) {
      if (zip_delete(za, index) != 0) return false;
    }
  }
  for (change& c : changes) {
    const std::string& name = c.member.file->name;
    if (c.renames && zip_file_rename(za, *c.replaces, name.c_str(), ZIP_FL_ENC_GUESS) != 0) {
      return false;
    }
    zip_source_t* source = zip_source_function(za, read_packed, &c.member);
    if (source == nullptr) return false;
    // An entry is replaced by its index, found by its name as stored: libzip's own lookup by name
    // takes a name that is not UTF-8 for code page 437 and misses it, then refuses the new entry
    // as one of a name that is there.
    zip_int64_t index = 0;
    if (c.replaces) {
      index = zip_file_replace(za, *c.replaces, source, 0) == 0
                  ? static_cast<zip_int64_t>(*c.replaces)
                  : -1;
    } else {
      index = zip_file_add(za, name.c_str(), source, ZIP_FL_ENC_GUESS);
    }
    if (index < 0) {
      zip_source_free(source);
      return false;
    }
    const auto at = static_cast<zip_uint64_t>(index);
    // The entry's method is the data's own, so that libzip copies it without compressing again.
    const zip_int32_t method = c.member.level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    if (zip_set_file_compression(za, at, method, 0) != 0 ||
        !describe_entry(za, at, c.member.status)) {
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
      return fail(t, messages::local_header_unread, name == nullptr ? "?" : name, zip_strerror(za));
    }
  }
  return outcome::done;
}

// Writes the archive with the changes into a new copy, each member read and compressed as libzip
// writes it, and puts the copy in place.
outcome write_archive(const target& t, unique_zip& za, archive_io& io, std::vector<change>& changed,
                      members_access& members) {
  if (const outcome checked = check_local_headers(t, za.get()); checked != outcome::done) {
    return checked;
  }
  if (!add_files(za.get(), changed)) return fail(t, zip_strerror(za.get()));
  if (const outcome created = create_copy(t, io.in, members, io.out); created != outcome::done) {
    return created;
  }
  zip_t* const writing = za.release();
  if (zip_close(writing) != 0) {
    za.reset(writing);  // a failed close leaves the archive to be discarded
    for (const change& c : changed) {
      if (c.member.result != outcome::done) return c.member.result;  // reported by the member
    }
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
    return fail(t, messages::not_a_zip_archive, std::strerror(error));
  }
  const char* const signature = zip_get_num_entries(za, 0) > 0 ? "PK\3\4" : "PK\5\6";
  if (got != sizeof start || std::memcmp(start, signature, sizeof start) != 0) {
    return fail(t, messages::data_before_archive);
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
  za.reset(zip_open_from_source(source, io.bytes.size > 0 ? 0 : ZIP_TRUNCATE, &error));
  if (za == nullptr) {
    zip_source_free(source);
    return fail(t, messages::not_a_zip_archive, zip_error_text(error).c_str());
  }
  zip_error_fini(&error);
  return io.bytes.size > 0 ? check_start(t, io.in, za.get()) : outcome::done;
}

// An entry at the archive's top (a name without "/"), as the look at its file needs it.
struct entry_digest {
  zip_uint64_t index;
  std::string name;  // as stored
  std::uint64_t size;
  std::time_t dos_time;  // as libzip read it
  bool encrypted;  // its data cannot be read without a password, nor made anew without losing it
  bool taken = false;  // by a member of this run, as its own
};

// `name` in DOS case folding: its letters a to z as capitals.
std::string folded(std::string_view name) {
  std::string key(name);
  for (char& c : key) c = dos::upper_case(c);
  return key;
}

// The archive's entries at its top, by their names in DOS case folding (an entry with a path is
// another file's). Several names may fold to one: "010126.LOG" and "010126.log", or the same name
// twice.
using entry_map = std::unordered_multimap<std::string, entry_digest>;

entry_map read_entries(zip_t* za) {
  entry_map entries;
  const zip_int64_t count = zip_get_num_entries(za, 0);
  entries.reserve(static_cast<std::size_t>(count));
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    if (zip_stat_index(za, index, ZIP_FL_ENC_RAW, &st) != 0 ||
        std::strchr(st.name, '/') != nullptr) {
      continue;
    }
    const bool encrypted =
        (st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE;
    entries.emplace(folded(st.name), entry_digest{index, st.name, st.size, st.mtime, encrypted});
  }
  return entries;
}

// The entries that are `file`'s, taken from `entries`, in the archive's order: those of its name,
// exact or in DOS case folding, but the ones named exactly as another of the `files` (which are
// that file's) and those that an earlier file took.
std::vector<const entry_digest*> take_entries(entry_map& entries, const member_file& file,
                                              const std::vector<member_file>& files) {
  std::vector<const entry_digest*> taken;
  const auto [first, end] = entries.equal_range(folded(file.name));
  for (auto at = first; at != end; ++at) {
    entry_digest& entry = at->second;
    const bool other_file = entry.name != file.name &&
                            std::ranges::binary_search(files, entry.name, {}, &member_file::name);
    if (entry.taken || other_file) continue;
    entry.taken = true;
    taken.push_back(&entry);
  }
  std::ranges::sort(taken, {}, &entry_digest::index);
  return taken;
}

// The change that puts `packed` in the place of `entries`: of the one of its exact name, or else
// of the first, the others removed.
change placed(packed_member&& packed, const std::vector<const entry_digest*>& entries) {
  change c{std::move(packed)};
  if (entries.empty()) return c;
  const auto exact = std::find_if(entries.begin(), entries.end(), [&](const entry_digest* entry) {
    return entry->name == c.member.file->name;
  });
  const entry_digest* const kept = exact != entries.end() ? *exact : entries.front();
  c.replaces = kept->index;
  c.renames = kept->name != c.member.file->name;
  for (const entry_digest* entry : entries) {
    if (entry != kept) c.removed.push_back(entry->index);
  }
  return c;
}

// Tells whether the member `file` holds what its entries `entries` of `za` hold, or else makes the
// change that stores it anew in `changed`. The look alone tells: a file that is its only entry's
// size, with the modification time that the entry holds at the finest precision that the entry
// holds it, is unchanged, and not opened. Any other is opened, and packed as it is then, its status
// taken then. `skip` is set for the archive itself, at the look or at the open; every other
// file is noted in `members`.
outcome pack_change(const target& t, const member_file& file, const archive_read& archive,
                    zip_t* za, const std::vector<const entry_digest*>& entries, int level,
                    std::vector<change>& changed, members_access& members, bool& unchanged,
                    bool& skip) {
  unchanged = skip = false;
  member_look look{};
  if (const outcome looked = look_at_member(t, file, look); looked != outcome::done) {
    return looked;
  }
  skip = is_archive(look, archive);
  if (skip) return outcome::done;
  const entry_digest* const only = entries.size() == 1 ? entries.front() : nullptr;
  unchanged = only != nullptr && only->size == look.status.size &&
              holds_time(recorded_time(za, only->index, only->dos_time), look.status.modified);
  if (unchanged) {
    note_member(members, file);
    return outcome::done;
  }
  member_read in;
  if (const outcome opened = open_member(t, file, in); opened != outcome::done) return opened;
  skip = is_archive(in, archive);  // put at the member's name since the look
  if (skip) return outcome::done;
  if (const outcome noted = note_member(t, members, file, in); noted != outcome::done) {
    return noted;
  }
  for (const entry_digest* entry : entries) {
    if (entry->encrypted) return fail(t, messages::entry_encrypted, file.name.c_str());
  }
  changed.push_back(placed(pack_member(t, file, in, level), entries));
  return outcome::done;
}

// Makes the change of each of the files that is not in the archive as it is into `changed`, and
// says in `report` what becomes of each. The archive itself, when it is among the files, is left
// out.
outcome pack_changes(const target& t, const std::vector<member_file>& files,
                     const archive_read& archive, zip_t* za, int level,
                     std::vector<change>& changed, members_access& members,
                     std::vector<file_report>& report) {
  entry_map entries = read_entries(za);
  for (const member_file& file : files) {
    const std::vector<const entry_digest*> own = take_entries(entries, file, files);
    bool unchanged = false;
    bool skip = false;
    if (const outcome packed =
            pack_change(t, file, archive, za, own, level, changed, members, unchanged, skip);
        packed != outcome::done) {
      return packed;
    }
    if (skip) continue;
    if (unchanged) {
      report.push_back({&messages::unchanged, file.name});
    } else {
      report.push_back({own.empty() ? &messages::adding : &messages::updating, file.name});
    }
  }
  return outcome::done;
}

outcome try_update(const target& t, const std::vector<member_file>& files, int level) {
  archive_lock lock;
  if (const outcome locked = lock_archive(t, lock); locked != outcome::done) return locked;
  archive_read old;
  if (const outcome opened = open_archive(t, old); opened != outcome::done) return opened;
  archive_io io = archive_adaptor(old);
  std::vector<change> changed;
  // After `io` and `changed`, so that libzip lets go of the copy and of the members before they
  // go.
  unique_zip za;
  if (const outcome opened = open_zip(t, io, za); opened != outcome::done) return opened;
  remove_leftovers(t);
  members_access members;
  std::vector<file_report> report;
  if (const outcome packed = pack_changes(t, files, old, za.get(), level, changed, members, report);
      packed != outcome::done) {
    return packed;
  }
  if (!changed.empty()) {
    if (const outcome written = write_archive(t, za, io, changed, members);
        written != outcome::done) {
      return written;
    }
  }
  for (const file_report& file : report) say(*file.line, file.name.c_str());
  return outcome::done;
}

}  // namespace

bool update_archive(const archive_place& place, const std::vector<member_file>& files, int level) {
  const platform::path_parts parts = platform::split_path(place.archive);
  const target t{place, std::string(parts.name), std::string(parts.directory)};
  if (t.name.empty()) {
    fail(t, messages::names_a_directory);
    return false;
  }
  if (check_archive_name(t) != outcome::done) return false;
  for (unsigned attempt = 0; attempt < tries; ++attempt) {
    const outcome result = try_update(t, files, level);
    if (result != outcome::retry) return result == outcome::done;
  }
  fail(t, messages::replaced_in_each_try, tries);
  return false;
}
