#include "archive/readback.h"

#include <zlib.h>

#include "archive/months.h"
#include "dos/wildcard.h"
#include "platform/file_input.h"

namespace {

// What a file's bytes come to.
struct digest {
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
};

constexpr std::size_t buffer_size = std::size_t{1} << 16;

// The key under which an entry of a file's name is found: that of its last path part.
std::string entry_key(std::string_view entry) {
  const auto slash = entry.rfind('/');
  return dos::wildcard_key(slash == std::string_view::npos ? entry : entry.substr(slash + 1));
}

archive_entries open_entries(const platform::directory& logdir, const std::string& zipfile) {
  archive_entries entries;
  entries.archive.reset(platform::open_archive_input(logdir, zipfile));
  if (!entries.archive) return entries;
  zip_t* const za = entries.archive.get();
  const zip_int64_t count = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    // As stored, as pkzip compares the names of its entries.
    if (const char* name = zip_get_name(za, index, ZIP_FL_ENC_RAW)) {
      entries.by_key.emplace(entry_key(name), index);
    }
  }
  return entries;
}

archive_entries& archive_of(archive_readback& archives, const std::string& name) {
  const char* const zipfile = zipfile_of(name);
  const auto known = archives.opened.find(zipfile);
  if (known != archives.opened.end()) return known->second;
  return archives.opened.emplace(zipfile, open_entries(archives.logdir, zipfile)).first->second;
}

// Hands `take` each chunk that `read_chunk` gives (a count, 0 at the end, -1 when it fails), to its
// end; false when a read fails.
template <typename reader, typename taker>
bool read_to_end(reader read_chunk, taker take) {
  const std::unique_ptr<char[]> buffer(new char[buffer_size]);
  for (;;) {
    const std::int64_t got = read_chunk(buffer.get());
    if (got < 0) return false;
    if (got == 0) return true;
    take(buffer.get(), static_cast<std::size_t>(got));
  }
}

struct zip_file_closer {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// True when the entry `index`, whose recorded size and CRC-32 are those of `expected`,
// decompresses without error into as many bytes. libzip checks the data's CRC-32 against the
// recorded one when the last byte is read, and fails the read that ends the data if it differs:
// the data is not summed a second time here.
bool entry_gives(zip_t* za, zip_uint64_t index, const digest& expected) {
  zip_stat_t st;
  if (zip_stat_index(za, index, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0 ||
      (st.valid & ZIP_STAT_CRC) == 0 || st.size != expected.size || st.crc != expected.crc) {
    return false;
  }
  const std::unique_ptr<zip_file_t, zip_file_closer> data(zip_fopen_index(za, index, 0));
  if (!data) return false;
  std::uint64_t size = 0;
  const auto read_entry = [&](char* buffer) {
    return static_cast<std::int64_t>(zip_fread(data.get(), buffer, buffer_size));
  };
  return read_to_end(read_entry, [&](const char*, std::size_t got) { size += got; }) &&
         size == expected.size;
}

}  // namespace

bool names_file(std::string_view entry, std::string_view name) {
  return entry_key(entry) == dos::wildcard_key(name);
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
      return {given_back::not_intact, {}};
  }
  const platform::file_stamp stamp = platform::stamp_of(file);
  digest read;
  uLong crc = crc32(0, nullptr, 0);
  const auto read_file = [&](char* buffer) {
    return platform::read_input(file, buffer, buffer_size, error);
  };
  const auto sum = [&](const char* chunk, std::size_t got) {
    crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk), static_cast<uInt>(got));
    read.size += got;
  };
  if (!read_to_end(read_file, sum)) return {given_back::not_intact, stamp};
  read.crc = static_cast<std::uint32_t>(crc);
  const archive_entries& entries = archive_of(archives, name);
  if (!entries.archive) return {given_back::not_intact, stamp};
  const auto [first, end] = entries.by_key.equal_range(dos::wildcard_key(name));
  for (auto at = first; at != end; ++at) {
    if (entry_gives(entries.archive.get(), at->second, read)) return {given_back::intact, stamp};
  }
  return {given_back::not_intact, stamp};
}

int flush_archive(archive_readback& archives, const std::string& name) {
  archive_entries& entries = archive_of(archives, name);
  if (!entries.flushed) {
    int error = 0;
    entries.flushed = platform::flush_to_disk(archives.logdir, zipfile_of(name), error) ? 0 : error;
  }
  return *entries.flushed;
}
