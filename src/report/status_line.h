#pragma once

#include "dos/text_attribute.h"

// Status lines are exactly 20 characters and a "\r", written in blinking green; the next one
// writes over the last, and this eraser, as wide as all of them, leaves nothing behind.
inline constexpr int status_attribute = dos::blink + dos::green;
inline constexpr char status_eraser[] = "                    \r";
