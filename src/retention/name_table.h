#pragma once

// The table of the day logs that the inventory found, as the pruning takes them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_deletion.h"

// The names of the day logs found, kept compact: one buffer of names, each followed by "\0", and
// the offset at which each begins.
struct name_table {
  std::string names;
  std::vector<std::size_t> starts;
  // Under option Z: the stamps of the first day logs in pruning order, those to be pruned, as
  // they were before anything was archived; nothing for one that the system could not look at.
  std::vector<std::optional<platform::file_stamp>> stamps;

  std::size_t size() const { return starts.size(); }
  const char* name(std::size_t i) const { return names.data() + starts[i]; }
  void add(std::string_view name) {
    starts.push_back(names.size());
    names += name;
    names += '\0';
  }
};
