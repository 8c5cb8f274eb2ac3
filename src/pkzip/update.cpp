#include "pkzip/update.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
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
  const member_file* file;
};

// Reports libzip's `error` as `line` says it, out of memory in pkzip's own words: libzip's own,
// or that of the archive's adaptor `io`, which libzip may give another name (an archive not
// found for want of memory to read it is "Not a zip archive").
outcome zip_failed(const target& t, zip_error_t* error, archive_io& io,
                   const message<const char*, const char*>& line) {
  if (out_of_memory(error) || out_of_memory(&io.error)) return fail(t, messages::out_of_memory);
  return fail(t, line, zip_error_strerror(error));
}

// A member to be stored anew, and the entries of its name that it takes the place of.
struct change {
  packed_member member;
  std::optional<zip_uint64_t> replaces{};  // the entry whose place it takes, if any
  bool renames = false;                    // that entry's name is another spelling of the member's
  std::vector<zip_uint64_t> removed{};     // the other entries of its name, which go
};

// A member unchanged but for its mode, which its entry takes, its data kept.
struct mode_change {
  const member_file* file;
  zip_uint64_t index;
  std::uint32_t mode;
};

// What an update makes of the archive, as the looks at its members and their reads decide it.
struct update_plan {
  std::vector<change> changes{};
  std::vector<mode_change> modes{};
  std::vector<file_report> report{};
  packer packing;         // its scratch file holds the changed members' data, once there is any
  bool left_out = false;  // a member was left out (reported)

  explicit update_plan(int level) : packing(level) {}

  bool writes() const { return !changes.empty() || !modes.empty(); }
};

// Takes the members of `left_out` out of the plan: each keeps its entries as they were.
void leave_out(update_plan& plan, const std::vector<const member_file*>& left_out) {
  if (left_out.empty()) return;
  plan.left_out = true;
  const auto is_left_out = [&](const member_file* file) {
    return std::ranges::find(left_out, file) != left_out.end();
  };
  std::erase_if(plan.changes, [&](const change& c) { return is_left_out(c.member.file); });
  std::erase_if(plan.modes, [&](const mode_change& m) { return is_left_out(m.file); });
  std::erase_if(plan.report, [&](const file_report& r) { return is_left_out(r.file); });
}

// Puts each change's member into the archive in the place of the entry it replaces, or at its
// end, and removes the other entries of its name; gives each entry of a mode change its mode.
// Removing an entry leaves every other one at its index until the archive is written.
bool add_files(zip_t* za, update_plan& plan) {
  for (const mode_change& m : plan.modes) {
    if (!set_entry_mode(za, m.index, m.mode)) return false;
  }
  std::vector<change>& changes = plan.changes;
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
    if (zip_set_file_compression(za, at, c.member.method, 0) != 0 ||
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
      if (out_of_memory(zip_get_error(za))) return fail(t, messages::out_of_memory);
      const char* const name = zip_get_name(za, at, ZIP_FL_ENC_RAW);
      return fail(t, messages::local_header_unread, name == nullptr ? "?" : name, zip_strerror(za));
    }
  }
  return outcome::done;
}

// Writes the archive with the plan's changes into a new copy, the members' data copied from the
// scratch file as libzip writes it, and puts the copy in place. The members that create_copy
// leaves out are taken out of the plan first; when nothing is left to change, nothing is written.
outcome write_archive(const target& t, unique_zip& za, archive_io& io, update_plan& plan,
                      members_access& members) {
  if (const outcome checked = check_local_headers(t, za.get()); checked != outcome::done) {
    return checked;
  }
  std::vector<const member_file*> left_out;
  const outcome created = create_copy(t, io.in, members, io.out, left_out);
  leave_out(plan, left_out);
  if (created != outcome::done || !plan.writes()) return created;
  if (!add_files(za.get(), plan)) {
    return zip_failed(t, zip_get_error(za.get()), io, messages::archive_failed);
  }
  zip_t* const writing = za.release();
  errno = 0;
  if (zip_close(writing) != 0) {
    za.reset(writing);  // a failed close leaves the archive to be discarded
    // libzip's close fails without a word of its own when memory for its list of entries runs
    // out; the C library's malloc said so in errno.
    if (zip_error_code_zip(zip_get_error(writing)) == ZIP_ER_OK && errno == ENOMEM) {
      return fail(t, messages::out_of_memory);
    }
    for (const change& c : plan.changes) {
      if (c.member.result != outcome::done) return c.member.result;  // reported by the member
    }
    if (io.write_error == 0) {
      return zip_failed(t, zip_get_error(writing), io, messages::archive_failed);
    }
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
  if (source == nullptr) {
    const outcome failed = zip_failed(t, &error, io, messages::archive_failed);
    zip_error_fini(&error);
    return failed;
  }
  // A file of no bytes holds no entries: it is taken for an empty archive. An archive is read as
  // every reader reads it: libzip's consistency check would refuse valid ones, such as those whose
  // local headers leave their sizes to a data descriptor.
  za.reset(open_from_source(source, io.bytes.size > 0 ? 0 : ZIP_TRUNCATE, &error));
  if (za == nullptr) {
    zip_source_free(source);
    const outcome failed = zip_failed(t, &error, io, messages::not_a_zip_archive);
    zip_error_fini(&error);
    return failed;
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
  bool readable;   // in a compression method that libzip decompresses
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
    const bool readable = zip_compression_method_supported(st.comp_method, 0) != 0;
    entries.emplace(folded(st.name),
                    entry_digest{index, st.name, st.size, st.mtime, encrypted, readable});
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

// The change that puts `file` in the place of `entries`: of the one of its exact name, or else of
// the first, the others removed; its member is yet to be packed.
change placed(const member_file& file, const std::vector<const entry_digest*>& entries) {
  change c{};
  if (entries.empty()) return c;
  const auto exact = std::find_if(entries.begin(), entries.end(), [&](const entry_digest* entry) {
    return entry->name == file.name;
  });
  const entry_digest* const kept = exact != entries.end() ? *exact : entries.front();
  c.replaces = kept->index;
  c.renames = kept->name != file.name;
  for (const entry_digest* entry : entries) {
    if (entry != kept) c.removed.push_back(entry->index);
  }
  return c;
}

// Tells whether the member `file` holds what its entries `entries` of `za` hold, or else plans the
// change that stores it anew. The look alone tells: a file that is its only entry's size, with the
// modification time that the entry holds at the finest precision that the entry holds it, is
// unchanged, and not opened, but for an entry in a compression method that libzip cannot
// decompress, which is stored anew so that it can be read back (an encrypted one is kept: its
// password is the sysop's); an unchanged file whose mode is not its entry's gives the entry its
// mode. Any other is opened, and packed into the scratch file as it is then, its status taken
// then. The archive itself, at the look or at the open, is passed over; every other file is
// noted in `members`.
outcome pack_change(const target& t, const member_file& file, const archive_read& archive,
                    zip_t* za, const std::vector<const entry_digest*>& entries,
                    members_access& members, update_plan& plan) {
  member_look look{};
  if (const outcome looked = look_at_member(t, file, look); looked != outcome::done) {
    return looked;
  }
  if (is_archive(look, archive)) return outcome::done;
  const entry_digest* const only = entries.size() == 1 ? entries.front() : nullptr;
  if (only != nullptr && only->size == look.status.size && (only->readable || only->encrypted) &&
      holds_time(recorded_time(za, only->index, only->dos_time), look.status.modified)) {
    note_member(members, file);
    if (entry_mode(za, only->index) != look.status.mode) {
      plan.modes.push_back({&file, only->index, look.status.mode});
      plan.report.push_back({&messages::updating, &file});
    } else {
      plan.report.push_back({&messages::unchanged, &file});
    }
    return outcome::done;
  }
  member_read in;
  if (const outcome opened = open_member(t, file, in); opened != outcome::done) return opened;
  if (is_archive(in, archive)) return outcome::done;  // put at the member's name since the look
  if (const outcome noted = note_member(t, members, file, in); noted != outcome::done) {
    return noted;
  }
  for (const entry_digest* entry : entries) {
    if (entry->encrypted) return fail(t, messages::entry_encrypted, file.name.c_str());
  }
  if (!plan.packing.scratch) {
    // Not made for an archive that would be refused.
    if (const outcome checked = check_replaceable(t, archive); checked != outcome::done) {
      return checked;
    }
    if (const outcome created = create_scratch(t, plan.packing.scratch); created != outcome::done) {
      return created;
    }
  }
  change c = placed(file, entries);
  if (const outcome packed = pack_member(t, file, in, plan.packing, c.member);
      packed != outcome::done) {
    return packed;
  }
  plan.changes.push_back(std::move(c));
  plan.report.push_back({entries.empty() ? &messages::adding : &messages::updating, &file});
  return outcome::done;
}

// Plans the change of each of the files that is not in the archive as it is, and what is said of
// each. A file that cannot be read is left out, and the others go on. The archive itself, when it
// is among the files, is passed over.
outcome pack_changes(const target& t, const std::vector<member_file>& files,
                     const archive_read& archive, zip_t* za, members_access& members,
                     update_plan& plan) {
  entry_map entries = read_entries(za);
  for (const member_file& file : files) {
    const std::vector<const entry_digest*> own = take_entries(entries, file, files);
    const outcome packed = pack_change(t, file, archive, za, own, members, plan);
    if (packed == outcome::left_out) {
      plan.left_out = true;
    } else if (packed != outcome::done) {
      return packed;
    }
  }
  return outcome::done;
}

// One try at the update: done, or left_out when it was done without a member that was left out.
outcome try_update(const target& t, const std::vector<member_file>& files, int level) {
  archive_lock lock;
  if (const outcome locked = lock_archive(t, lock); locked != outcome::done) return locked;
  archive_read old;
  if (const outcome opened = open_archive(t, old); opened != outcome::done) return opened;
  archive_io io = archive_adaptor(old);
  update_plan plan(level);
  // After `io` and `plan`, so that libzip lets go of the copy and of the members before they go.
  unique_zip za;
  if (const outcome opened = open_zip(t, io, za); opened != outcome::done) return opened;
  remove_leftovers(t);
  members_access members;
  if (const outcome packed = pack_changes(t, files, old, za.get(), members, plan);
      packed != outcome::done) {
    return packed;
  }
  if (plan.writes()) {
    if (const outcome written = write_archive(t, za, io, plan, members); written != outcome::done) {
      return written;
    }
  }
  for (const file_report& file : plan.report) say(*file.line, file.file->name.c_str());
  return plan.left_out ? outcome::left_out : outcome::done;
}

}  // namespace

update_result update_archive(const archive_place& place, const std::vector<member_file>& files,
                             int level) {
  const platform::path_parts parts = platform::split_path(place.archive);
  const target t{place, std::string(parts.name), std::string(parts.directory)};
  if (t.name.empty()) {
    fail(t, messages::names_a_directory);
    return update_result::failed;
  }
  if (check_archive_name(t) != outcome::done) return update_result::failed;
  for (unsigned attempt = 0; attempt < tries; ++attempt) {
    switch (try_update(t, files, level)) {
      case outcome::done:
        return update_result::complete;
      case outcome::left_out:
        return update_result::members_left_out;
      case outcome::failed:
        return update_result::failed;
      case outcome::retry:
        break;
    }
  }
  fail(t, messages::replaced_in_each_try, tries);
  return update_result::failed;
}
