/*
 * Walks the arguments once, left to right: leading ones with a "-" set the level, the last of them
 * winning, then come the archive and its patterns.
 */
#include "pkzip/options.h"

#include <string_view>

#include "dos/letter_case.h"

namespace {

// The compression choices of -e: extra, normal, fast, super fast, none.
bool read_level(std::string_view letters, int& level) {
  if (letters.size() > 1) return false;
  // No letter counts as N, so "-e" gives 6 just as "-en" does.
  switch (letters.empty() ? 'N' : dos::upper_case(letters[0])) {
    case 'X':
      level = 9;
      return true;
    case 'N':
      level = 6;
      return true;
    case 'F':
      level = 3;
      return true;
    case 'S':
      level = 1;
      return true;
    case '0':
      level = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace

options_read read_pkzip_options(int argc, const char* const* argv, pkzip_options& options) {
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    const std::string_view option = argv[i];
    // The length is tested first: a lone "-" has no second character to look at.
    if (option.size() < 2 || dos::upper_case(option[1]) != 'E' ||
        !read_level(option.substr(2), options.level)) {
      return {options_fault::unknown_option, argv[i]};
    }
  }
  if (argc - i < 2) return {options_fault::too_few_arguments};
  options.archive = argv[i++];
  options.patterns.assign(argv + i, argv + argc);
  return {};
}
