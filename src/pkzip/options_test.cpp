/*
 * Runs a table of command lines through read_pkzip_options and compares whether it found a fault
 * and what it left in the options, after a failure too.
 */
#include "pkzip/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct options_case {
  std::vector<const char*> args;
  // Whether the line is read without a fault; which fault it was is not compared.
  bool good;
  int level;
  const char* archive;
  std::vector<std::string> patterns;
};

// A failing row keeps the level read before the fault: "-ex" alone leaves 9, "-ey" the default 6.
// In "-ex a.zip -ef" the last argument is a pattern, so the level stays 9.
const options_case options_cases[] = {
    {{"-ex", "logs/JANLOG.ZIP", "logs/01*.*"}, true, 9, "logs/JANLOG.ZIP", {"logs/01*.*"}},
    {{"-EX", "a.zip", "x", "y"}, true, 9, "a.zip", {"x", "y"}},
    {{"-en", "a.zip", "x"}, true, 6, "a.zip", {"x"}},
    {{"-e", "a.zip", "x"}, true, 6, "a.zip", {"x"}},
    {{"-ef", "a.zip", "x"}, true, 3, "a.zip", {"x"}},
    {{"-es", "a.zip", "x"}, true, 1, "a.zip", {"x"}},
    {{"-e0", "a.zip", "x"}, true, 0, "a.zip", {"x"}},
    {{"a.zip", "x"}, true, 6, "a.zip", {"x"}},
    {{"-ex", "-e0", "a.zip", "x"}, true, 0, "a.zip", {"x"}},
    {{"-ex", "a.zip", "-ef"}, true, 9, "a.zip", {"-ef"}},
    {{"-ey", "a.zip", "x"}, false, 6, "", {}},
    {{"-exx", "a.zip", "x"}, false, 6, "", {}},
    {{"-a", "a.zip", "x"}, false, 6, "", {}},
    {{"-", "a.zip", "x"}, false, 6, "", {}},
    {{"-ex", "a.zip"}, false, 9, "", {}},
    {{"-ex"}, false, 9, "", {}},
    {{}, false, 6, "", {}},
};

TEST(pkzip_options, reads_levels_archive_and_patterns) {
  for (const auto& c : options_cases) {
    // The reader starts at index 1, so the program name has to fill index 0.
    std::vector<const char*> argv{"pkzip"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    pkzip_options options;
    const options_read read =
        read_pkzip_options(static_cast<int>(argv.size()), argv.data(), options);
    // Tells a failing row by its arguments, as in "[-ex][a.zip]".
    std::string where;
    for (const char* arg : c.args) where += std::string("[") + arg + "]";
    EXPECT_EQ(read.fault == options_fault::none, c.good) << where;
    EXPECT_EQ(options.level, c.level) << where;
    EXPECT_EQ(options.archive, c.archive) << where;
    EXPECT_EQ(options.patterns, c.patterns) << where;
  }
}

}  // namespace
