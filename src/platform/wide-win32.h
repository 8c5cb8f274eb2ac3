#pragma once

// What the Windows sources share: names in UTF-16 for the system's wide functions, paths in the
// form that has no length limit, and the system's error codes as errno values.

#include <windows.h>

#include <string>
#include <string_view>

namespace platform {

// `utf8` in UTF-16. Each byte that is not part of a UTF-8 character becomes U+FFFD; the
// encoding of a lone surrogate gives that surrogate back, so that every name from_wide gives
// comes back as it was.
std::wstring to_wide(std::string_view utf8);

// `wide` in UTF-8, a lone surrogate encoded as a character of its own (as WTF-8 does).
std::string from_wide(std::wstring_view wide);

// `path` (the current directory when empty) made absolute in the "\\?\" form, which the wide
// functions take beyond MAX_PATH; "/" read as "\"; empty when it cannot be made so.
std::wstring long_path(const std::string& path);

// The errno value that stands for a system error code, for the C library's strerror; EIO for
// one that has none of its own.
int errno_value(DWORD error);

}  // namespace platform
