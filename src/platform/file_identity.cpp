/*
 * Spells a file identity as text and reads it back strictly.
 */
#include "platform/file_identity.h"

#include <charconv>

namespace platform {

std::string identity_text(const file_identity& identity) {
  return std::to_string(identity.device) + ":" + std::to_string(identity.index);
}

std::optional<file_identity> read_identity(std::string_view text) {
  file_identity identity{};
  const char* const end = text.data() + text.size();
  const auto device = std::from_chars(text.data(), end, identity.device);
  // The end is tested before the character is read: 2049 alone stops here.
  if (device.ec != std::errc() || device.ptr == end || *device.ptr != ':') return {};
  const auto index = std::from_chars(device.ptr + 1, end, identity.index);
  // The number must use up the text, so 2049:12x is refused.
  if (index.ec != std::errc() || index.ptr != end) return {};
  return identity;
}

}  // namespace platform
