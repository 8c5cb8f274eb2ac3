// Fuzzes the command-line reader: the input is the arguments, separated by NUL bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "command_line.h"

namespace {

bool has_digit(const std::string& text) { return text.find_first_of("0123456789") != text.npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args{"tevrask"};
  std::string arg;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(arg);
      arg.clear();
    } else {
      arg += static_cast<char>(data[i]);
    }
  }
  args.push_back(arg);
  std::vector<const char*> argv;
  argv.reserve(args.size());
  for (const std::string& a : args) argv.push_back(a.c_str());

  run_settings settings;
  const command_line_outcome outcome =
      read_command_line(static_cast<int>(argv.size()), argv.data(), settings);
  if (settings.mode > (mode_delete_lol | mode_log | mode_zip | mode_quiet)) std::abort();
  // The first look for q finds every q that the reading takes.
  if ((settings.mode & mode_quiet) && !asks_for_quiet(static_cast<int>(argv.size()), argv.data()))
    std::abort();
  if (outcome == command_line_outcome::run &&
      (settings.indir.empty() || settings.indir[0] == '-' || settings.no_days_logs == 0)) {
    std::abort();
  }
  for (const std::string& a : args) {
    const std::uint16_t count = read_count(a);
    if (count != 0 && !has_digit(a)) std::abort();
    // A plain count (blanks, an optional "+", digits) is its value, or 0 above 65535: never
    // a value wrapped round.
    std::size_t start = a.find_first_not_of(" \t\n\v\f\r");
    if (start != a.npos && a[start] == '+') ++start;
    std::string digits = start == a.npos ? "" : a.substr(start);
    if (!digits.empty() && digits.find_first_not_of("0123456789") == digits.npos) {
      digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
      const bool fits = digits.size() < 5 || (digits.size() == 5 && digits <= "65535");
      if (count != (fits ? std::stoul(digits) : 0)) std::abort();
    }
  }
  return 0;
}
