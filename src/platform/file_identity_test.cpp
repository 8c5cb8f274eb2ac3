/*
 * Runs platform::read_identity over a table of texts to accept or refuse, and checks that
 * identity_text turns each accepted identity back into the very text it was read from.
 */
#include "platform/file_identity.h"

#include <gtest/gtest.h>

namespace {

using platform::file_identity;

struct identity_case {
  const char* text;
  std::optional<file_identity> want;
};

// 18446744073709551615 is the largest 64-bit unsigned value, so one more in either number must
// give no identity rather than wrap to 0.
const identity_case identity_cases[] = {
    {"2049:1234567", file_identity{2049, 1234567}},
    {"0:0", file_identity{0, 0}},
    {"18446744073709551615:18446744073709551615",
     file_identity{18446744073709551615U, 18446744073709551615U}},
    {"18446744073709551616:1", {}},
    {"1:18446744073709551616", {}},
    {"", {}},
    {":", {}},
    {"2049", {}},
    {"2049:", {}},
    {":1234567", {}},
    {"-1:2", {}},
    {"1:-2", {}},
    {"+1:2", {}},
    {" 1:2", {}},
    {"1:2 ", {}},
    {"1:2:3", {}},
    {"0x801:2", {}},
    {"1;2", {}},
};

TEST(file_identity, identities_are_two_decimal_numbers_and_a_colon) {
  for (const identity_case& c : identity_cases) {
    const std::optional<file_identity> got = platform::read_identity(c.text);
    // A mismatch ends the test here, so c.want holds a value whenever it is dereferenced below.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (got) {
      EXPECT_EQ(got->device, c.want->device) << c.text;
      EXPECT_EQ(got->index, c.want->index) << c.text;
      // What is read back is spelt as it was written.
      EXPECT_EQ(platform::identity_text(*got), c.text);
    }
  }
}

}  // namespace
