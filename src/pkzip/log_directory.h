#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/directory.h"

// The identity of a directory: the device and inode numbers of the directory itself, which stay
// the same whatever its path is made to name.
struct directory_identity {
  std::uint64_t device;
  std::uint64_t inode;
};

// Reads an identity written as "DEVICE:INODE", two decimal numbers ("2049:1234567"), as tevrask
// hands it over in TEVRASK_LOG_DIRECTORY. Nothing when the text is anything else.
std::optional<directory_identity> read_directory_identity(std::string_view text);

// True when the open directory `directory` is the one of `identity`.
bool has_identity(const platform::directory& dir, const directory_identity& identity);
