#include "platform/file_deletion.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/file_input.h"
#include "platform/scratch_directory_test.h"

namespace {

namespace fs = std::filesystem;

const char day_log[] = "010126.LOG";

// Other bytes of the day log's size.
void write_other_bytes(const fs::path& path) { std::ofstream(path) << "010126.log"; }

void appended(const fs::path& path) { std::ofstream(path, std::ios::app) << "appended"; }

void rewritten_and_dated_back(const fs::path& path) {
  const fs::file_time_type written = fs::last_write_time(path);
  write_other_bytes(path);
  fs::last_write_time(path, written);
}

void replaced_by_a_file_of_its_size_and_time(const fs::path& path) {
  const fs::path other = path.string() + ".new";
  write_other_bytes(other);
  fs::last_write_time(other, fs::last_write_time(path));
  fs::rename(other, path);
}

// Waits until a file written now gets a later time than one written before: the clock of the file
// system's times moves on in ticks, and a change made in the tick of the last one would leave the
// change time as it was.
void wait_for_the_next_tick(const scratch_directory& dir, const platform::directory& opened) {
  const auto written = [&] {
    dir.write("tick");
    return platform::stamp_file(opened, "tick").value().mtime_ns;
  };
  const std::int64_t first = written();
  while (written() <= first) {
  }
}

TEST(file_deletion, a_file_goes_only_while_it_is_the_one_stamped_as_it_was) {
  struct change_case {
    const char* what;
    void (*change)(const fs::path&);
    // None: left, for the system's reason (Windows opens no directory as a file; POSIX systems
    // see no plain file).
    std::optional<platform::removal> want;
  };
  const change_case cases[] = {
      {"left as it was", [](const fs::path&) {}, platform::removal::removed},
      {"appended", appended, platform::removal::changed},
      {"rewritten, its time set back", rewritten_and_dated_back, platform::removal::changed},
      {"replaced", replaced_by_a_file_of_its_size_and_time, platform::removal::changed},
  };
  for (const change_case& c : cases) {
    SCOPED_TRACE(c.what);
    const scratch_directory dir;
    const fs::path path = dir.path / day_log;
    dir.write(day_log);
    // A time of whole seconds, which every system's call sets back exactly.
    fs::last_write_time(path, std::chrono::floor<std::chrono::seconds>(fs::last_write_time(path)) -
                                  std::chrono::hours(1));
    int error = 0;
    const platform::directory opened = platform::open_directory(dir.path.string(), error);
    ASSERT_TRUE(opened) << error;
    const std::optional<platform::file_stamp> stamp = platform::stamp_file(opened, day_log);
    ASSERT_TRUE(stamp);
    {
      // The stamp of the file opened to be read is that of the look at its name.
      platform::input_file file;
      ASSERT_EQ(platform::open_input(opened, day_log, file, error), platform::opening::opened);
      EXPECT_EQ(platform::stamp_of(file), *stamp);
    }
    wait_for_the_next_tick(dir, opened);

    c.change(path);
    EXPECT_EQ(fs::file_size(path), c.change == appended ? 18U : 10U);
    EXPECT_EQ(platform::changed_since(opened, day_log, *stamp),
              c.want == platform::removal::changed);
    EXPECT_EQ(platform::remove_unchanged(opened, day_log, *stamp).outcome, c.want);
    EXPECT_EQ(fs::exists(path), c.want == platform::removal::changed);
  }
}

TEST(file_deletion, a_file_that_is_gone_has_not_changed_and_cannot_be_removed) {
  const scratch_directory dir;
  dir.write(day_log);
  int error = 0;
  const platform::directory opened = platform::open_directory(dir.path.string(), error);
  ASSERT_TRUE(opened) << error;
  const std::optional<platform::file_stamp> stamp = platform::stamp_file(opened, day_log);
  ASSERT_TRUE(stamp);
  fs::remove(dir.path / day_log);
  EXPECT_FALSE(platform::changed_since(opened, day_log, *stamp));
  EXPECT_EQ(platform::remove_unchanged(opened, day_log, *stamp),
            (platform::deletion{platform::removal::failed, ENOENT}));
}

TEST(file_deletion, a_look_tells_what_remove_would_make_of_a_file_and_deletes_nothing) {
  struct look_case {
    const char* what;
    void (*make)(const scratch_directory&);
    // None: left, for the system's reason (Windows opens no directory as a file; POSIX systems
    // see no plain file).
    std::optional<platform::removal> want;
  };
  const look_case cases[] = {
      {"a plain file", [](const scratch_directory& dir) { dir.write(day_log); },
       platform::removal::removed},
      {"a read-only file",
       [](const scratch_directory& dir) {
         dir.write(day_log);
         fs::permissions(dir.path / day_log, fs::perms::owner_write, fs::perm_options::remove);
       },
       platform::removal::read_only},
      {"a directory",
       [](const scratch_directory& dir) { fs::create_directory(dir.path / day_log); },
       std::nullopt},
      {"nothing", [](const scratch_directory&) {}, platform::removal::failed},
  };
  for (const look_case& c : cases) {
    SCOPED_TRACE(c.what);
    const scratch_directory dir;
    c.make(dir);
    int error = 0;
    const platform::directory opened = platform::open_directory(dir.path.string(), error);
    ASSERT_TRUE(opened) << error;
    const bool there = fs::exists(dir.path / day_log);
    const platform::deletion looked = platform::deletability_of(opened, day_log);
    if (c.want) {
      EXPECT_EQ(looked.outcome, *c.want);
      EXPECT_EQ(looked.error, c.want == platform::removal::failed ? ENOENT : 0);
    } else {
      EXPECT_NE(looked.outcome, platform::removal::removed);
    }
    EXPECT_EQ(fs::exists(dir.path / day_log), there);
    // The deletion decides as the look does, and says why it leaves a file.
    EXPECT_EQ(platform::remove(opened, day_log), looked);
    EXPECT_EQ(fs::exists(dir.path / day_log), there && c.want != platform::removal::removed);
    // Windows removes no read-only file, the scratch directory's neither.
    if (fs::is_regular_file(dir.path / day_log)) {
      fs::permissions(dir.path / day_log, fs::perms::owner_write, fs::perm_options::add);
    }
  }
}

}  // namespace
