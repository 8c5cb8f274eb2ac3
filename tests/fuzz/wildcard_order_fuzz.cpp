// Fuzzes the wildcard matcher and the pruning order: the input is a pattern and names,
// separated by NUL bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "dos/wildcard.h"
#include "retention/order.h"

// Splits the input at NUL bytes into a pattern and a set of names, then aborts when a property
// fails: first those of the matcher, name by name, then that sorting the table keeps its names and
// puts them in the order of prunes_before.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Starts with one part, so parts[0] exists even for empty input; "a", NUL, "b" gives pattern "a"
  // and the name "b".
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      parts.emplace_back();
    } else {
      parts.back() += static_cast<char>(data[i]);
    }
  }
  const std::string& pattern = parts[0];
  // The set drops duplicates: two equal neighbours in the table would fail the strict order check
  // below.
  const std::set<std::string> names(parts.begin() + 1, parts.end());

  for (const std::string& name : names) {
    // The result is dropped: this call only has to return for an arbitrary pattern.
    dos::matches_wildcard(pattern, name);
    if (!dos::matches_wildcard("*.*", name)) std::abort();
    if (name.find('*') == name.npos && !dos::matches_wildcard(name, name)) std::abort();
    if (!dos::has_wildcard(pattern) &&
        dos::matches_wildcard(pattern, name) !=
            (dos::wildcard_key(pattern) == dos::wildcard_key(name))) {
      std::abort();
    }
  }

  name_table table;
  for (const std::string& name : names) table.add(name);
  sort(table);
  if (table.size() != names.size()) std::abort();
  std::multiset<std::string> sorted_names;
  for (std::size_t i = 0; i < table.size(); ++i) {
    sorted_names.insert(table.name(i));
    if (i > 0 && !prunes_before(table.name(i - 1), table.name(i))) std::abort();
  }
  if (sorted_names != std::multiset<std::string>(names.begin(), names.end())) std::abort();
  for (const std::string& a : names) {
    if (prunes_before(a, a)) std::abort();
    for (const std::string& b : names) {
      // Of two different names exactly one goes before the other, so no ties are left to the sort.
      if (a != b && prunes_before(a, b) == prunes_before(b, a)) std::abort();
    }
  }
  return 0;
}
