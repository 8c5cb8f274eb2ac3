/*
 * Builds small archives in memory, byte by byte, and checks what read_central_directory and
 * local_header_names make of them. Each record has a helper that returns it as a string, so a test
 * joins records in file order and takes offsets from the lengths of what comes before. reader_of
 * then serves the string as an archive_reader, and directory_of passes it on with its length. The
 * last two tests patch or join records by hand to reach the zip64 path and the refusals.
 */
#include "archive/central_directory.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Least significant byte first, and bits above `bytes` bytes are dropped: little(0x31e, 2) gives
// 1E 03.
std::string little(std::uint64_t value, int bytes) {
  std::string text;
  for (int i = 0; i < bytes; ++i) text += static_cast<char>(value >> (8 * i) & 0xFF);
  return text;
}

// The records of an archive, laid out as the ZIP format has them; each holds its data stored, of
// CRC-32 0x12345678.
std::string local_header(const std::string& name, const std::string& data) {
  // The fixed part must come to 30 bytes with the name's length at 26, where local_header_names
  // looks for it.
  return "PK\3\4" + little(10, 2) + little(0, 8) + little(0x12345678, 4) + little(data.size(), 4) +
         little(data.size(), 4) + little(name.size(), 2) + little(0, 2) + name + data;
}

// `size` goes into both size fields, at 20 and 24, so a test that needs them to differ patches the
// string afterwards. The fixed part is 46 bytes, with `offset` at 42.
std::string central_header(const std::string& name, std::uint64_t size, std::uint64_t offset,
                           const std::string& extra = "") {
  return "PK\1\2" + little(0x31e, 2) + little(10, 2) + little(0, 8) + little(0x12345678, 4) +
         little(size, 4) + little(size, 4) + little(name.size(), 2) + little(extra.size(), 2) +
         little(0, 2) + little(0, 4) + little(0100644u << 16, 4) + little(offset, 4) + name + extra;
}

// The directory's size lies at 12 and its offset at 16. The reader takes no notice of `count`.
std::string end_record(std::uint64_t count, std::uint64_t size, std::uint64_t offset,
                       const std::string& comment = "") {
  return "PK\5\6" + little(0, 4) + little(count, 2) + little(count, 2) + little(size, 4) +
         little(offset, 4) + little(comment.size(), 2) + comment;
}

// 56 bytes in all: the length field says 44 because it leaves out the signature and itself, 12
// bytes.
std::string zip64_end(std::uint64_t count, std::uint64_t size, std::uint64_t offset) {
  return "PK\6\6" + little(44, 8) + little(45, 2) + little(45, 2) + little(0, 8) +
         little(count, 8) + little(count, 8) + little(size, 8) + little(offset, 8);
}

// Belongs directly before the end record, as the reader looks for it exactly 20 bytes ahead of
// that one.
std::string zip64_locator(std::uint64_t offset) {
  return "PK\6\7" + little(0, 4) + little(offset, 8) + little(1, 4);
}

// The archive of `names`, each holding "data of NAME", with `comment` after its end record.
std::string archive_of(const std::vector<std::string>& names, const std::string& comment = "") {
  std::string entries;
  std::string central;
  for (const std::string& name : names) {
    const std::string data = "data of " + name;
    // Before the local header is appended, entries.size() is still that header's offset. For
    // "010126.LOG" the header, name and data take 30 + 10 + 18 bytes, so the next entry gets
    // offset 58.
    central += central_header(name, data.size(), entries.size());
    entries += local_header(name, data);
  }
  return entries + central + end_record(names.size(), central.size(), entries.size(), comment);
}

// The reader keeps a reference, so `archive` must outlive it. The length is compared with what is
// left after `offset`, as a sum of the two could wrap round.
archive_reader reader_of(const std::string& archive) {
  return [&archive](std::uint64_t offset, char* data, std::size_t length) {
    if (offset > archive.size() || length > archive.size() - offset) return false;
    std::copy_n(archive.data() + offset, length, data);
    return true;
  };
}

std::optional<std::vector<central_entry>> directory_of(const std::string& archive) {
  return read_central_directory(reader_of(archive), archive.size());
}

TEST(central_directory, each_entry_has_the_offset_of_its_local_header) {
  const std::string comment(0xFFFF, 'c');  // the longest: its end record is the furthest back
  for (const std::string& after : {std::string(), comment}) {
    const std::string archive = archive_of({"010126.LOG", "010126.LOL", "logs/010226.LOG"}, after);
    const auto entries = directory_of(archive);
    ASSERT_TRUE(entries) << after.size();
    ASSERT_EQ(entries->size(), 3u);
    // The local headers lie one after another from the archive's start, so the expected offset is
    // the sum of the lengths before it.
    std::uint64_t offset = 0;
    for (const central_entry& entry : *entries) {
      const std::string data = "data of " + entry.name;
      EXPECT_EQ(entry.local_header, offset) << entry.name;
      EXPECT_EQ(entry.crc, 0x12345678u);
      EXPECT_EQ(entry.size, data.size());
      EXPECT_EQ(entry.compressed_size, data.size());
      EXPECT_TRUE(local_header_names(reader_of(archive), entry.local_header, entry.name));
      offset += local_header(entry.name, data).size();
    }
    EXPECT_EQ((*entries)[2].name, "logs/010226.LOG");
  }
  // An end record alone is an archive of no entries: the result holds an empty vector, which is
  // not the same as nothing.
  const auto none = directory_of(end_record(0, 0, 0));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(central_directory, a_local_header_names_only_its_own_name) {
  const std::string archive = archive_of({"010126.LOG"}) + local_header("010126.LO", "");
  const auto read = reader_of(archive);
  EXPECT_TRUE(local_header_names(read, 0, "010126.LOG"));
  EXPECT_FALSE(local_header_names(read, 0, "010126.LOL"));  // the same length, another name
  // The first nine bytes agree; it is the recorded name length, 10 against 9, that refuses it.
  EXPECT_FALSE(local_header_names(read, 0, "010126.LO"));   // a part of it
  EXPECT_FALSE(local_header_names(read, 0, "010126.LOGS"));
  EXPECT_FALSE(local_header_names(read, 1, "010126.LOG"));  // no local header there
  // Forty bytes are asked for, the fixed part and ten of name, and twenty are left.
  EXPECT_FALSE(local_header_names(read, archive.size() - 20, "010126.LOG"));  // cut short
  EXPECT_FALSE(local_header_names(read, archive.size(), "010126.LOG"));
  EXPECT_FALSE(local_header_names(read, UINT64_MAX, "010126.LOG"));
  // Name and lengths stay right here, so only the signature can refuse it.
  std::string central_signed = archive;
  central_signed.replace(0, 4, "PK\1\2");
  EXPECT_FALSE(local_header_names(reader_of(central_signed), 0, "010126.LOG"));
}

TEST(central_directory, zip64_gives_the_sizes_and_offsets_that_do_not_fit) {
  const std::string data = "data of 010126.LOG";
  const std::string entry = local_header("010126.LOG", data);
  // The size and the offset in the zip64 extra field, the compressed size in the fixed part; a
  // field of another kind before it.
  const std::string extra = little(0x5455, 2) + little(5, 2) + std::string(5, 't') + little(1, 2) +
                            little(16, 2) + little(data.size(), 8) + little(0, 8);
  std::string central = central_header("010126.LOG", data.size(), 0xFFFFFFFF, extra);
  // Byte 24 is the uncompressed size. With it and the offset marked, the zip64 field must give
  // exactly those two, in that order, and the compressed size stays 18.
  central.replace(24, 4, little(0xFFFFFFFF, 4));
  // The zip64 end record follows the directory: 58 bytes of entry and 85 of directory put it at
  // 143.
  const std::uint64_t zip64_at = entry.size() + central.size();
  const std::string archive = entry + central + zip64_end(1, central.size(), entry.size()) +
                              zip64_locator(zip64_at) + end_record(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
  const auto entries = directory_of(archive);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].size, data.size());
  EXPECT_EQ((*entries)[0].compressed_size, data.size());
  EXPECT_EQ((*entries)[0].local_header, 0u);
}

TEST(central_directory, a_directory_that_cannot_be_read_as_libzip_reads_it_is_none) {
  const std::string entry = local_header("010126.LOG", "data");
  const std::string central = central_header("010126.LOG", 4, 0);
  const std::string end = end_record(1, central.size(), entry.size());
  const std::string good = entry + central + end;
  // The unaltered archive must be readable, or the refusals below would prove nothing.
  ASSERT_TRUE(directory_of(good));
  std::string other_signature = good;
  other_signature.replace(entry.size(), 4, "PK\3\4");
  std::string name_too_long = good;
  // A name of 11 makes the entry 57 bytes long where the directory has 56.
  name_too_long.replace(entry.size() + 28, 2, little(11, 2));
  // The field claims 9 bytes and 8 follow. The offset 0xFFFFFFFF is what makes the reader look
  // into the extra field at all; the next two records use it likewise.
  std::string extra_too_long =
      central_header("010126.LOG", 4, 0xFFFFFFFF, little(1, 2) + little(9, 2) + little(0, 8));
  // Offset 0 can be read, but a local header's signature is found there.
  const std::string zip64_locator_alone = entry + central + zip64_locator(0) + end;
  const std::string zip64_field_short =
      central_header("010126.LOG", 4, 0xFFFFFFFF, little(1, 2) + little(4, 2) + little(0, 4));
  const std::string no_zip64_field = central_header("010126.LOG", 4, 0xFFFFFFFF);
  struct hostile_case {
    const char* what;
    std::string archive;
  };
  // With 44 bytes of entry and 56 of directory, one byte more or less decides several cases: a
  // directory of 55 cuts the entry short, one of 45 its fixed part, and one of 57 runs into the
  // end record at 100.
  const hostile_case cases[] = {
      {"no end record", entry + central},
      {"an end record cut short", good.substr(0, good.size() - 1)},
      {"no archive", ""},
      {"two end records", good + end},
      {"an end record in the comment",
       entry + central + end_record(1, central.size(), entry.size(), end)},
      {"a directory past its end record",
       entry + central + end_record(1, central.size() + 1, entry.size())},
      {"a directory past the archive's start",
       entry + central + end_record(1, central.size(), UINT32_MAX)},
      {"a directory ending in an entry's middle",
       entry + central + end_record(1, central.size() - 1, entry.size())},
      {"a directory ending in an entry's fixed part",
       entry + central + end_record(1, 45, entry.size())},
      {"an entry of another signature", other_signature},
      {"a name past the directory", name_too_long},
      {"an extra field past its entry",
       entry + extra_too_long + end_record(1, extra_too_long.size(), entry.size())},
      {"a zip64 locator of no zip64 end record", zip64_locator_alone},
      {"a zip64 end record past its locator",
       entry + central + zip64_end(1, central.size(), entry.size()) +
           zip64_locator(entry.size() + central.size() + 1) + end},
      {"no zip64 field",
       entry + no_zip64_field + end_record(1, no_zip64_field.size(), entry.size())},
      {"a zip64 field too short",
       entry + zip64_field_short + end_record(1, zip64_field_short.size(), entry.size())},
  };
  // EXPECT rather than ASSERT, so that one failure does not hide the cases after it.
  for (const hostile_case& c : cases) {
    EXPECT_FALSE(directory_of(c.archive)) << c.what;
  }
}

}  // namespace
