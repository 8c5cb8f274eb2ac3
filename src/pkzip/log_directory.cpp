/*
 * Parses a directory's identity from text into two numbers, and compares such a pair with an open
 * directory by spelling it as text again.
 */
#include "pkzip/log_directory.h"

#include <charconv>
#include <string>

#include "platform/directory.h"

std::optional<directory_identity> read_directory_identity(std::string_view text) {
  directory_identity identity{};
  const char* const end = text.data() + text.size();
  const auto device = std::from_chars(text.data(), end, identity.device);
  // The end is tested before the colon is read, since a string_view need not have a character
  // there: "2049" stops here.
  if (device.ec != std::errc() || device.ptr == end || *device.ptr != ':') return {};
  const auto inode = std::from_chars(device.ptr + 1, end, identity.inode);
  // Anything after the second number fails, as in "2049:12x".
  if (inode.ec != std::errc() || inode.ptr != end) return {};
  return identity;
}

bool has_identity(const platform::directory& dir, const directory_identity& identity) {
  // The platform spells an open directory's identity as tevrask hands it over.
  return platform::directory_identity(dir) ==
         std::to_string(identity.device) + ":" + std::to_string(identity.inode);
}
