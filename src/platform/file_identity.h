#pragma once

// Which file a file is, whatever its path is made to name, and the text that spells it, in which
// tevrask tells the pkzip it runs which log directory it opened.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct file_identity {
  std::uint64_t device;  // on Windows, the volume's serial number
  std::uint64_t index;   // the inode number; on Windows, the file index
  bool operator==(const file_identity&) const = default;
};

// The environment variable in which tevrask hands its pkzip the identity_text of the log
// directory it opened, so that pkzip refuses to work in another; an archiver of the sysop's own
// may ignore it.
constexpr char log_directory_variable[] = "TEVRASK_LOG_DIRECTORY";

// "DEVICE:INODE": the two numbers in decimal joined by a colon ("2049:1234567"), as systemd also
// names the streams it connects to its journal.
std::string identity_text(const file_identity& identity);

// Reads an identity as identity_text spells it; nothing when the text is anything else.
std::optional<file_identity> read_identity(std::string_view text);

}  // namespace platform
