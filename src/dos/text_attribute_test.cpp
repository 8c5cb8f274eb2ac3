#include "dos/text_attribute.h"

#include <gtest/gtest.h>

namespace {

struct sgr_case {
  int attribute;
  const char* want;
};

const sgr_case sgr_cases[] = {
    {9, "\x1b[94m"},       // light blue
    {4, "\x1b[31m"},       // red
    {10, "\x1b[92m"},      // light green
    {130, "\x1b[5;32m"},   // blinking green
    {15, "\x1b[97m"},      // white
    {140, "\x1b[5;91m"},   // blinking light red
    {1, "\x1b[34m"},       // blue
    {6, "\x1b[33m"},       // brown
    {7, "\x1b[37m"},       // light grey
    {8, "\x1b[90m"},       // dark grey
    {0x1F, "\x1b[97m"},    // white on blue: the background is the terminal's
    {0xFC, "\x1b[5;91m"},  // blinking light red on light grey
};

TEST(text_attribute, maps_dos_colours_by_name_onto_sgr) {
  for (const auto& c : sgr_cases) {
    EXPECT_EQ(dos::sgr_sequence(c.attribute), c.want) << c.attribute;
  }
}

}  // namespace
