/*
 * Matches DOS wildcards and makes lookup keys. Both split names at the last dot and fold case
 * alike, which keeps a key comparison equal to a match for patterns without a star.
 */
#include "dos/wildcard.h"

#include <utility>

#include "dos/letter_case.h"

namespace dos {

namespace {

std::pair<std::string_view, std::string_view> split_extension(std::string_view name) {
  // A name that ends in its only dot and one without a dot both get an empty extension: "010126."
  // matches "010126".
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

bool part_matches(std::string_view pattern, std::string_view part) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '*') return true;
    // The length is tested before part[i] is read; the star is tested earlier still, so "01*"
    // matches "01".
    if (i == part.size() || upper_case(pattern[i]) != upper_case(part[i])) return false;
  }
  return pattern.size() == part.size();
}

}  // namespace

bool matches_wildcard(std::string_view pattern, std::string_view name) {
  const auto [pattern_stem, pattern_extension] = split_extension(pattern);
  const auto [stem, extension] = split_extension(name);
  return part_matches(pattern_stem, stem) && part_matches(pattern_extension, extension);
}

bool has_wildcard(std::string_view pattern) { return pattern.find('*') != std::string_view::npos; }

std::string wildcard_key(std::string_view name) {
  const auto [stem, extension] = split_extension(name);
  // The parts kept apart by a NUL, which no name holds: "A.B." and "A.B" are different names.
  std::string key;
  key.reserve(name.size() + 1);
  for (const char c : stem) key += upper_case(c);
  key += '\0';
  for (const char c : extension) key += upper_case(c);
  return key;
}

}  // namespace dos
