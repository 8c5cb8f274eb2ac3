// Fuzzes the reading of an archive's central directory and local headers: the input is the
// archive.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "archive/central_directory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string archive(reinterpret_cast<const char*>(data), size);
  const archive_reader read = [&archive](std::uint64_t offset, char* to, std::size_t length) {
    if (offset > archive.size() || length > archive.size() - offset) return false;
    std::memcpy(to, archive.data() + offset, length);
    return true;
  };
  const auto entries = read_central_directory(read, archive.size());
  if (!entries) return 0;
  // Each entry takes 46 bytes of the directory at least, and the end record 22 more.
  if (entries->size() * 46 + 22 > archive.size()) std::abort();
  for (const central_entry& entry : *entries) {
    if (entry.name.size() > 0xFFFF) std::abort();
    if (!local_header_names(read, entry.local_header, entry.name)) continue;
    // A local header that names the entry holds its name after its 30 bytes.
    if (archive.compare(entry.local_header, 4, "PK\3\4") != 0 ||
        archive.compare(entry.local_header + 30, entry.name.size(), entry.name) != 0) {
      std::abort();
    }
  }
  return 0;
}
