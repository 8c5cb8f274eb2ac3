#pragma once

// The hidden files that runs keep beside an archive NAME: its lock file ".NAME.lock", which
// stays, and the new archive that a run writes, ".NAME.pkzip-XXXXXX" with a random suffix of its
// own until it takes the archive's place. Their leading dot keeps every pattern of pkzip's from
// matching them; the mark "pkzip-" keeps the files that a sysop names ".NAME.SOMETHING" apart
// from pkzip's own. libzip makes no file of its own: it writes through the copy.

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::size_t copy_suffix_length = 6;

std::string lock_file_name(std::string_view archive);

// The name of a new copy of `archive`, its suffix made of the copy_suffix_length bytes of `random`.
std::string copy_name(std::string_view archive, const unsigned char* random);

// True when `name` beside `archive` has the form of a copy that copy_name makes: only such a file
// can be what a killed run left. Neither the lock file nor any other name has it.
bool is_copy_name(std::string_view archive, std::string_view name);
