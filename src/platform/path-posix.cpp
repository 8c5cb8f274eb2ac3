/*
 * Makes "/" the one separator for path.cpp's joins and splits.
 */
#include "platform/path.h"

namespace platform {

const char separator = '/';

bool needs_no_separator_after(char c) { return c == separator; }

bool is_dir_sep(char c) { return c == separator; }

}  // namespace platform
