#include "pkzip/options.h"

#include <string_view>

namespace {

// The compression choices of -e: extra, normal, fast, super fast, none.
bool read_level(std::string_view letters, int& level) {
  if (letters.size() > 1) return false;
  switch (letters.empty() ? 'n' : letters[0] | 0x20) {
    case 'x':
      level = 9;
      return true;
    case 'n':
      level = 6;
      return true;
    case 'f':
      level = 3;
      return true;
    case 's':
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

std::string read_pkzip_options(int argc, const char* const* argv, pkzip_options& options) {
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    const std::string_view option = argv[i];
    if (option.size() < 2 || (option[1] | 0x20) != 'e' ||
        !read_level(option.substr(2), options.level)) {
      return "unknown option " + std::string(option);
    }
  }
  if (argc - i < 2) return "an archive and at least one pattern are needed";
  options.archive = argv[i++];
  options.patterns.assign(argv + i, argv + argc);
  return {};
}
