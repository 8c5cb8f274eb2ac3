// Fuzzes the command-line reader: the input is the arguments, separated by NUL bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "dos/letter_case.h"
#include "platform/arguments.h"
#include "platform/path.h"

namespace {

bool has_digit(const std::string& text) { return text.find_first_of("0123456789") != text.npos; }

// True when an option group among `args` (the program name first) holds q in either case.
bool q_in_an_option_group(const std::vector<std::string>& args) {
  return std::any_of(args.begin() + 1, args.end(), [](const std::string& arg) {
    return !arg.empty() && std::string_view(platform::option_prefixes).find(arg[0]) != arg.npos &&
           std::any_of(arg.begin() + 1, arg.end(),
                       [](char c) { return dos::upper_case(c) == 'Q'; });
  });
}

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
  const command_line_reading reading =
      read_command_line(static_cast<int>(argv.size()), argv.data(), settings);
  std::uint8_t options = 0;
  for (const option_letter& option : option_letters) options |= option.mode;
  if ((settings.mode & ~options) != 0) std::abort();
  // q counts wherever it stands, whatever the command line comes to.
  if (((settings.mode & mode_quiet) != 0) != q_in_an_option_group(args)) std::abort();
  if (reading.foreign_options !=
      std::any_of(args.begin() + 1, args.end(),
                  [](const std::string& a) { return reads_as_foreign_options(a); })) {
    std::abort();
  }
  if (reading.outcome == command_line_outcome::run &&
      (settings.indir.empty() || settings.indir[0] == '-' || settings.no_days_logs == 0)) {
    std::abort();
  }
  // The directory's form with its separator names what the directory does: a name joined to
  // either is the same path.
  if (!settings.indir.empty() && platform::join_path(settings.indir, "x") !=
                                     platform::join_path(settings.indir_with_separator, "x")) {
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
