#include "pkzip/hidden_files.h"

std::string lock_file_name(std::string_view archive) {
  return "." + std::string(archive) + ".lock";
}

std::string copy_name(std::string_view archive, const unsigned char* random) {
  static constexpr char letters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = "." + std::string(archive) + ".";
  for (std::size_t i = 0; i < copy_suffix_length; ++i) {
    name += letters[random[i] % (sizeof letters - 1)];
  }
  return name;
}

leftover leftover_of(std::string_view archive, std::string_view name) {
  const std::size_t prefix = archive.size() + 2;  // ".NAME."
  if (name.size() < prefix || name[0] != '.' || name.substr(1, archive.size()) != archive ||
      name[prefix - 1] != '.') {
    return {};
  }
  const std::size_t copy = prefix + copy_suffix_length;
  if (name.size() == copy) return {leftover_kind::copy, name};
  if (name.size() == copy + 1 + copy_suffix_length && name[copy] == '.') {
    return {leftover_kind::libzip_copy, name.substr(0, copy)};
  }
  return {};
}
