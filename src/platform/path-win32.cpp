#include "platform/path.h"

namespace platform {

const char separator = '\\';

// "C:" names the current directory of drive C, so "C:" and a name is a name in it.
bool needs_no_separator_after(char c) { return c == separator || c == ':'; }

// The system's functions take "/" for "\" too.
bool is_dir_sep(char c) { return c == separator || c == '/' || c == ':'; }

}  // namespace platform
