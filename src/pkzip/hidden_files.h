#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The hidden files that runs keep beside an archive NAME: its lock file ".NAME.lock", which
// stays; the new archive that a run writes, ".NAME.XXXXXX" with a random suffix of its own until it
// takes the archive's place; and what a libzip that wrote a copy of its own may have left,
// ".NAME.XXXXXX.XXXXXX". Their leading dot keeps every pattern of pkzip's from matching them.

inline constexpr std::size_t copy_suffix_length = 6;

std::string lock_file_name(std::string_view archive);

// The name of a new copy of `archive`, its suffix made of the copy_suffix_length bytes of `random`.
std::string copy_name(std::string_view archive, const unsigned char* random);

// What a name beside `archive` is of the files that a killed run may have left.
enum class leftover_kind { none, copy, libzip_copy };
struct leftover {
  leftover_kind kind = leftover_kind::none;
  std::string_view copy;  // the copy whose run the file belongs to: itself, or a libzip copy's own
};
leftover leftover_of(std::string_view archive, std::string_view name);
