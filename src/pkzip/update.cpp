#include "pkzip/update.h"

#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "pkzip/archive_file.h"
#include "pkzip/archive_source.h"
#include "pkzip/entry_metadata.h"
#include "pkzip/outcome.h"
#include "pkzip/packing.h"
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

std::string zip_error_text(zip_error_t& error) {
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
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
        !describe_entry(za, at, member.modified, member.mode)) {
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

// Writes the archive with the changed members into a new copy and puts it in place.
outcome write_archive(const target& t, unique_zip& za, archive_io& io,
                      std::vector<packed_member>& changed, members_access& members) {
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
// status taken then. `skip` is set for the archive itself, at the look or at the open; every other
// file is noted in `members`.
outcome pack_change(const target& t, const member_file& file, const archive_read& archive,
                    const entry_digest* entry, int level, std::vector<packed_member>& changed,
                    members_access& members, bool& unchanged, bool& skip) {
  unchanged = skip = false;
  member_look look{};
  if (const outcome looked = look_at_member(t, file, look); looked != outcome::done) {
    return looked;
  }
  skip = is_archive(look, archive);
  if (skip) return outcome::done;
  unchanged = entry != nullptr && entry->size == look.status.size &&
              entry->modified == look.status.modified;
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
                     std::vector<packed_member>& changed, members_access& members,
                     std::vector<std::string>& report) {
  const std::map<std::string, entry_digest> entries = read_entries(za);
  for (const member_file& file : files) {
    const auto found = entries.find(file.name);
    const entry_digest* const entry = found == entries.end() ? nullptr : &found->second;
    bool unchanged = false;
    bool skip = false;
    if (const outcome packed =
            pack_change(t, file, archive, entry, level, changed, members, unchanged, skip);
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
  members_access members;
  std::vector<std::string> report;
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
  for (const std::string& line : report) {
    std::printf("%s\n", platform::shown_on(platform::stream::standard_output, line).c_str());
  }
  return outcome::done;
}

}  // namespace

bool update_archive(const archive_place& place, const std::vector<member_file>& files, int level) {
  const platform::path_parts parts = platform::split_path(place.archive);
  const target t{place, std::string(parts.name), std::string(parts.directory)};
  if (t.name.empty()) {
    fail(t, "names a directory, not an archive");
    return false;
  }
  if (check_archive_name(t) != outcome::done) return false;
  for (int attempt = 0; attempt < tries; ++attempt) {
    const outcome result = try_update(t, files, level);
    if (result != outcome::retry) return result == outcome::done;
  }
  fail(t, "it or its lock file was replaced by another program during each of " +
              std::to_string(tries) + " tries; left as it is");
  return false;
}
