/*
 * Builds the names of the hidden files that stand beside an archive and tells whether a given name
 * is one of the copies. Making and checking share the same prefix function and the same alphabet,
 * so a change to either reaches both sides.
 */
#include "pkzip/hidden_files.h"

#include <algorithm>

namespace {

constexpr std::string_view copy_mark = "pkzip-";
constexpr std::string_view letters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// ".ARCHIVE.KIND", appended piece by piece: GCC 12 takes libstdc++'s operator+ of such pieces
// for an overlapping copy (-Wrestrict) when it optimises harder.
std::string hidden_name(std::string_view archive, std::string_view kind) {
  std::string name;
  name.reserve(archive.size() + kind.size() + 2);
  name.append(".").append(archive).append(".").append(kind);
  return name;
}

std::string copy_prefix(std::string_view archive) { return hidden_name(archive, copy_mark); }

}  // namespace

std::string lock_file_name(std::string_view archive) { return hidden_name(archive, "lock"); }

std::string copy_name(std::string_view archive, const unsigned char* random) {
  std::string name = copy_prefix(archive);
  for (std::size_t i = 0; i < copy_suffix_length; ++i) {
    // A byte wraps round the 62 letters: 61 gives '9', 62 gives 'A' again, and 255 leaves 7, which
    // is 'H'.
    name += letters[random[i] % letters.size()];
  }
  return name;
}

bool is_copy_name(std::string_view archive, std::string_view name) {
  const std::string prefix = copy_prefix(archive);
  // With the exact length settled here, the suffix below has six characters, so all_of never
  // passes on an empty one.
  if (name.size() != prefix.size() + copy_suffix_length || !name.starts_with(prefix)) return false;
  const std::string_view suffix = name.substr(prefix.size());
  return std::all_of(suffix.begin(), suffix.end(),
                     [](char c) { return letters.find(c) != std::string_view::npos; });
}
