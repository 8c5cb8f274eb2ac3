#pragma once

#include <string>

namespace dos {

// A text attribute, as the PC's screen takes it: the foreground colour in the low four bits, the
// background in the next three, and the blink bit. These are the colours the programs use.
enum colour : int {
  green = 2,
  red = 4,
  light_blue = 9,
  light_green = 10,
  light_red = 12,
  white = 15,
};
inline constexpr int blink = 128;

// The SGR escape sequence that, from a terminal's normal attributes, gives the text after it the
// foreground colour and the blink bit of a text attribute; the background bits are not used.
std::string sgr_sequence(int attribute);

}  // namespace dos
