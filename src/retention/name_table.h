#pragma once

// The table of the day logs that the inventory found, as the pruning takes them.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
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
  };
  std::string names;
  std::vector<entry> entries;
  // Under option D, the day logs whose logon list files the listing found in another case than the
  // day log's makes (see find_logon_lists_in_other_case): where each one's name starts in `names`
  // and that name, by where. Few or none, so held apart from the entries.
  std::vector<std::pair<std::size_t, std::string>> logon_lists_in_other_case;

  std::size_t size() const { return entries.size(); }
  const char* name(std::size_t i) const { return names.data() + entries[i].start; }
  // The logon list file in another case of the day log `i`, or null.
  const std::string* logon_list_in_other_case(std::size_t i) const {
    const std::size_t start = entries[i].start;
    const auto found =
        std::lower_bound(logon_lists_in_other_case.begin(), logon_lists_in_other_case.end(), start,
                         [](const std::pair<std::size_t, std::string>& at, std::size_t from) {
                           return at.first < from;
                         });
    return found != logon_lists_in_other_case.end() && found->first == start ? &found->second
                                                                             : nullptr;
  }
  void add(std::string_view name) {
    entries.push_back({names.size(), nullptr});
    names += name;
    names += '\0';
  }
};
