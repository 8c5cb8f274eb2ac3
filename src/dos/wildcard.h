#pragma once

#include <string>
#include <string_view>

namespace dos {

// True when `name` matches the wildcard `pattern` the MS-DOS way, on names of any length: the
// extension is what follows the last dot (none without a dot), name and extension are matched
// separately, case is ignored for the letters a to z, and "*" stands for the rest of its part.
bool matches_wildcard(std::string_view pattern, std::string_view name);

// True when `pattern` holds a "*", which may match more than one name.
bool has_wildcard(std::string_view pattern);

// The key of a name under matches_wildcard: a pattern without a "*" matches exactly the names that
// have its key, so many such patterns are looked up, not matched one by one.
std::string wildcard_key(std::string_view name);

}  // namespace dos
