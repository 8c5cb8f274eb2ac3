/*
 * Checks the conversion at both ends of the upper half, at points between, and on text that must
 * stay unchanged.
 */
#include "dos/cp437.h"

#include <gtest/gtest.h>

namespace {

TEST(cp437, spells_the_upper_half_in_utf8_and_keeps_ascii) {
  EXPECT_EQ(dos::cp437_to_utf8("\xF9 Jul 08 1994 \xF9 "), "\u2219 Jul 08 1994 \u2219 ");
  EXPECT_EQ(dos::cp437_to_utf8("\x80\x9B\xB0\xC4\xE1\xFA\xFE\xFF"),
            "\u00C7\u00A2\u2591\u2500\u00DF\u00B7\u25A0\u00A0");
  EXPECT_EQ(dos::cp437_to_utf8("Tevrask v%s \r\n\a\b\x7F"), "Tevrask v%s \r\n\a\b\x7F");
  EXPECT_EQ(dos::cp437_to_utf8(""), "");
}

}  // namespace
