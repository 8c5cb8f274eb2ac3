#pragma once

namespace dos {

// The letter `c` as a capital when it is one of a to z; every other byte as it is, as DOS folds
// names and option letters whatever the locale.
constexpr char upper_case(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace dos
