#include "command_line.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct count_case {
  const char* arg;
  std::uint16_t want;
};

const count_case count_cases[] = {
    {"14", 14},
    {"+14", 14},
    {"14abc", 14},
    {"010", 10},
    {" \t\n\r\v\f14", 14},
    {"65535", 65535},
    {"1", 1},
    {"abc", 0},
    {"", 0},
    {"0x10", 0},
    {"0", 0},
    {"-0", 0},
    {" -5", 0},
    {"-14", 0},
    {"65536", 0},
    {"70000", 0},
    {"131072", 0},
    {"99999999999999999999999", 0},
    {"+-5", 0},
    {"+ 5", 0},
    {"0000000000000000000000014", 14},
};

TEST(count, reads_digits_and_refuses_what_would_wrap) {
  for (const auto& c : count_cases) EXPECT_EQ(read_count(c.arg), c.want) << "[" << c.arg << "]";
}

}  // namespace
