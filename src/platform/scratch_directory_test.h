#pragma once

// What the tests of the platform's file services share: a directory of the test's own.

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

// A directory of the test's own, removed at its end.
struct scratch_directory {
  // Named at random: the builds' tests may run at the same time.
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("platform_test-" + std::to_string(std::random_device{}()));
  scratch_directory() { std::filesystem::create_directory(path); }
  ~scratch_directory() { std::filesystem::remove_all(path); }
  scratch_directory(const scratch_directory&) = delete;
  scratch_directory& operator=(const scratch_directory&) = delete;

  void write(const std::string& name) const { std::ofstream(path / name) << name; }
};
