#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "dos/text_attribute.h"
#include "platform/console.h"
#include "platform/directory.h"
#include "platform/file_deletion.h"
#include "platform/file_identity.h"
#include "platform/scratch_directory_test.h"
#include "platform/standard_output.h"
#include "platform/standard_streams.h"
#include "report/line.h"

// A line's severity, not the bells of its text, decides what quiet shows and the priority it has
// on the journal. Each case runs in a process of its own, as a run would: the quiet console and
// the standard streams are the process's.

namespace {

// Whether the tests run under qemu-user (a cross build's, whose test registration names it):
// its emulation of the death tests' child process does not return there.
bool emulated() { return std::getenv("TEVRASK_EMULATOR") != nullptr; }

// A line of information with a bell and an error line without one, on the console, and on the
// console and standard output.
constexpr unsigned both = line_channel::console | line_channel::output;
constexpr line_entry<const char*> chime{"Chime for %s\a\r\n", line_channel::console, dos::white,
                                        dos::severity::info};
constexpr line_entry<const char*> silent_error{"Cannot file %s\r\n", line_channel::console,
                                               dos::white, dos::severity::error};
constexpr line_entry<const char*> chime_on_both{"Chime for %s\a\r\n", both, dos::white,
                                                dos::severity::info};
constexpr line_entry<const char*> silent_error_on_both{"Cannot file %s\r\n", both, dos::white,
                                                       dos::severity::error};

void say_both(const line_entry<const char*>& info, const line_entry<const char*>& error) {
  activity_log log;
  report_line(log, info, "a");
  report_line(log, error, "b");
}

TEST(line_severity, quiet_shows_the_error_lines_whatever_their_bells) {
  if (emulated()) GTEST_SKIP() << "a death test's child does not return under qemu-user";
  EXPECT_EXIT((say_both(chime, silent_error), std::exit(0)), testing::ExitedWithCode(0),
              "^Chime for a\nCannot file b\n$");
  EXPECT_EXIT((quiet_console(), say_both(chime, silent_error), std::exit(0)),
              testing::ExitedWithCode(0), "^Cannot file b\n$");
}

// Says both lines with standard output and standard error appended to the file `journal` of
// `scratch`, which JOURNAL_STREAM names as systemd names its journal's stream; then ends.
[[noreturn]] void say_on_the_journal(const scratch_directory& scratch) {
  const std::string journal = (scratch.path / "journal").string();
  if (std::freopen(journal.c_str(), "a", stdout) == nullptr ||
      std::freopen(journal.c_str(), "a", stderr) == nullptr) {
    std::exit(2);
  }
  int error = 0;
  const auto stamp =
      platform::stamp_file(platform::open_directory(scratch.path.string(), error), "journal");
  if (!stamp) std::exit(3);
  setenv("JOURNAL_STREAM", platform::identity_text(stamp->identity).c_str(), 1);
  if (!platform::set_up_standard_streams()) std::exit(4);
  platform::set_up_console();
  platform::set_up_standard_output();
  say_both(chime_on_both, silent_error_on_both);
  std::exit(0);
}

TEST(line_severity, on_the_journal_each_line_has_the_priority_of_its_severity_whatever_its_bells) {
  if (emulated()) GTEST_SKIP() << "a death test's child does not return under qemu-user";
  const scratch_directory scratch;
  EXPECT_EXIT(say_on_the_journal(scratch), testing::ExitedWithCode(0), "");
  std::ifstream journal(scratch.path / "journal", std::ios::binary);
  const std::string said((std::istreambuf_iterator<char>(journal)), {});
  // The console's lines at once; standard output's, buffered off a terminal, when the run ends.
  EXPECT_EQ(said, "Chime for a\n<3>Cannot file b\nChime for a\r\n<3>Cannot file b\r\n");
}

}  // namespace
