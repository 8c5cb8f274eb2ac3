#include "zipio/archive_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace {

// An archive of 100 bytes, each its own offset, read through a reader that counts its reads and
// fails those at `failing` and beyond.
struct fake_archive {
  std::string content;
  int reads = 0;
  std::uint64_t failing = UINT64_MAX;

  fake_archive() {
    for (int i = 0; i < 100; ++i) content += static_cast<char>(i);
  }

  archive_bytes bytes(std::size_t ahead_size) {
    archive_bytes made;
    made.read = [this](std::uint64_t at, void* data, std::uint64_t length, int& error) {
      ++reads;
      if (at + length > failing) {
        error = EIO;
        return std::int64_t{-1};
      }
      const std::uint64_t count = at >= content.size() ? 0 : std::min(length, content.size() - at);
      std::copy_n(content.data() + at, count, static_cast<char*>(data));
      return static_cast<std::int64_t>(count);
    };
    made.size = content.size();
    made.ahead_size = ahead_size;
    return made;
  }
};

TEST(archive_bytes, each_read_gives_the_archive_s_bytes_wherever_it_falls) {
  struct read_case {
    std::uint64_t at;
    std::uint64_t length;
    std::int64_t got;
  };
  // In turn on one archive read ahead 16 bytes at a time, so that each read meets what the reads
  // before it left.
  const read_case cases[] = {
      {0, 4, 4},     // read ahead from 0
      {2, 10, 10},   // within what was read ahead
      {12, 8, 8},    // across its end
      {40, 16, 16},  // as long as a read ahead: read directly
      {30, 40, 40},  // longer, over what was read ahead before
      {90, 20, 10},  // past the archive's end
      {100, 4, 0},   // at it
      {250, 4, 0},   // beyond it
      {8, 1, 1},     // back before what was read ahead
  };
  fake_archive archive;
  archive_bytes bytes = archive.bytes(16);
  for (const read_case& c : cases) {
    std::string data(c.length, '\xff');
    int error = 0;
    ASSERT_EQ(read_bytes(bytes, c.at, data.data(), c.length, error), c.got) << "at " << c.at;
    const auto got = static_cast<std::size_t>(c.got);
    EXPECT_EQ(data.substr(0, got), archive.content.substr(std::min<std::size_t>(c.at, 100), got))
        << "at " << c.at;
    EXPECT_EQ(data.substr(got), std::string(c.length - got, '\xff')) << "at " << c.at;
    EXPECT_EQ(bytes.read_at, 0u);
  }
}

TEST(archive_bytes, short_reads_in_turn_cost_one_read_of_the_archive) {
  fake_archive archive;
  archive_bytes bytes = archive.bytes(16);
  for (std::uint64_t at = 20; at < 36; at += 4) {
    char data[4];
    int error = 0;
    ASSERT_EQ(read_bytes(bytes, at, data, sizeof data, error), 4);
    EXPECT_EQ(data[0], static_cast<char>(at));
  }
  EXPECT_EQ(archive.reads, 1);
}

TEST(archive_bytes, libzip_reads_on_from_where_it_seeks) {
  fake_archive archive;
  archive_bytes bytes = archive.bytes(16);
  zip_error_t error;
  zip_error_init(&error);
  char data[8];
  ASSERT_EQ(read_command(bytes, error, nullptr, 0, ZIP_SOURCE_OPEN), 0);
  ASSERT_EQ(read_command(bytes, error, data, 3, ZIP_SOURCE_READ), 3);
  ASSERT_EQ(read_command(bytes, error, data, 3, ZIP_SOURCE_READ), 3);
  EXPECT_EQ(data[0], 3);
  zip_source_args_seek_t seek{-10, SEEK_END};
  ASSERT_EQ(read_command(bytes, error, &seek, sizeof seek, ZIP_SOURCE_SEEK), 0);
  EXPECT_EQ(read_command(bytes, error, nullptr, 0, ZIP_SOURCE_TELL), 90);
  ASSERT_EQ(read_command(bytes, error, data, sizeof data, ZIP_SOURCE_READ), 8);
  EXPECT_EQ(data[0], 90);
  EXPECT_EQ(read_command(bytes, error, data, sizeof data, ZIP_SOURCE_READ), 2);
  EXPECT_EQ(read_command(bytes, error, data, sizeof data, ZIP_SOURCE_READ), 0);
  zip_stat_t st;
  ASSERT_EQ(read_command(bytes, error, &st, sizeof st, ZIP_SOURCE_STAT), sizeof st);
  EXPECT_EQ(st.size, 100u);
  zip_error_fini(&error);
}

TEST(archive_bytes, a_failure_is_said_in_libzip_s_words_and_the_system_s) {
  fake_archive archive;
  archive.failing = 50;
  archive_bytes bytes = archive.bytes(16);
  zip_error_t error;
  zip_error_init(&error);
  char data[8];
  int code = 0;
  EXPECT_EQ(read_bytes(bytes, 45, data, sizeof data, code), -1);
  EXPECT_EQ(code, EIO);
  zip_source_args_seek_t seek{45, SEEK_SET};
  ASSERT_EQ(read_command(bytes, error, &seek, sizeof seek, ZIP_SOURCE_SEEK), 0);
  EXPECT_EQ(read_command(bytes, error, data, sizeof data, ZIP_SOURCE_READ), -1);
  EXPECT_EQ(zip_error_code_zip(&error), ZIP_ER_READ);
  EXPECT_EQ(zip_error_code_system(&error), EIO);
  // Outside the archive, where a damaged central directory can send libzip: a read past its end.
  seek = {101, SEEK_SET};
  EXPECT_EQ(read_command(bytes, error, &seek, sizeof seek, ZIP_SOURCE_SEEK), -1);
  EXPECT_EQ(zip_error_code_zip(&error), ZIP_ER_EOF);
  zip_error_fini(&error);
}

}  // namespace
