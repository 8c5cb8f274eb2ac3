#include "pkzip/hidden_files.h"

#include <algorithm>

namespace {

constexpr std::string_view copy_mark = "pkzip-";
constexpr std::string_view letters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string copy_prefix(std::string_view archive) {
  return "." + std::string(archive) + "." + std::string(copy_mark);
}

}  // namespace

std::string lock_file_name(std::string_view archive) {
  return "." + std::string(archive) + ".lock";
}

std::string copy_name(std::string_view archive, const unsigned char* random) {
  std::string name = copy_prefix(archive);
  for (std::size_t i = 0; i < copy_suffix_length; ++i) {
    name += letters[random[i] % letters.size()];
  }
  return name;
}

bool is_copy_name(std::string_view archive, std::string_view name) {
  const std::string prefix = copy_prefix(archive);
  if (name.size() != prefix.size() + copy_suffix_length || !name.starts_with(prefix)) return false;
  const std::string_view suffix = name.substr(prefix.size());
  return std::all_of(suffix.begin(), suffix.end(),
                     [](char c) { return letters.find(c) != std::string_view::npos; });
}
