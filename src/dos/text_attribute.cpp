#include "dos/text_attribute.h"

namespace dos {

namespace {

// Indexed by the DOS colour, which numbers blue 1, green 2 and red 4; ANSI numbers red 1, green
// 2 and blue 4, so the colours are matched by name. The bright half is SGR 90 to 97.
constexpr int ansi_foreground[16] = {
    30,  // black
    34,  // blue
    32,  // green
    36,  // cyan
    31,  // red
    35,  // magenta
    33,  // brown, which ANSI calls yellow
    37,  // light grey
    90,  // dark grey
    94,  // light blue
    92,  // light green
    96,  // light cyan
    91,  // light red
    95,  // light magenta
    93,  // yellow
    97,  // white
};

}  // namespace

std::string sgr_sequence(int attribute) {
  const std::string blinking = attribute & blink ? "5;" : "";
  return "\x1b[" + blinking + std::to_string(ansi_foreground[attribute & 15]) + "m";
}

}  // namespace dos
