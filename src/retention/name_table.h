#pragma once

// The table of the day logs that the inventory found, as the pruning takes them.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_deletion.h"

// The day logs found, kept compact: one buffer of names, each followed by "\0", and an entry for
// each, in pruning order once sorted.
struct name_table {
  struct entry {
    std::size_t start;  // where its name begins in `names`
    // Under option Z, for a day log that is to be pruned: its stamp as the inventory took it,
    // before anything was archived. None when it was not taken, or the system could not look at
    // the file; held apart, so that a table without stamps costs only what its names cost.
    std::unique_ptr<const platform::file_stamp> stamp;
    // Under option D, for a day log that is to be pruned: the name of its logon list file when the
    // listing found it in another case than the day log's makes (see
    // find_logon_lists_in_other_case); none otherwise.
    std::unique_ptr<const std::string> logon_list;
  };
  std::string names;
  std::vector<entry> entries;

  std::size_t size() const { return entries.size(); }
  const char* name(std::size_t i) const { return names.data() + entries[i].start; }
  void add(std::string_view name) {
    entries.push_back({names.size(), nullptr, nullptr});
    names += name;
    names += '\0';
  }
};
