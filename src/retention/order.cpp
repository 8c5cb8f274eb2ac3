#include "retention/order.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace {

constexpr long undated = std::numeric_limits<long>::max();

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int two_digits(std::string_view text, std::size_t at) {
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

// YYYYMMDD for a dated name, `undated` for any other.
long date_key(std::string_view name) {
  const std::string_view stem = name.substr(0, name.rfind('.'));
  if (stem.size() != 6 || !std::all_of(stem.begin(), stem.end(), is_digit)) return undated;
  const int month = two_digits(stem, 0);
  const int day = two_digits(stem, 2);
  const int yy = two_digits(stem, 4);
  if (month < 1 || month > 12 || day < 1 || day > 31) return undated;
  const int year = yy >= 69 ? 1900 + yy : 2000 + yy;
  return year * 10000L + month * 100L + day;
}

// The pruning order of two names whose dates are known: by date, then byte by byte, each byte
// compared as an unsigned value.
bool in_pruning_order(long date_a, std::string_view a, long date_b, std::string_view b) {
  if (date_a != date_b) return date_a < date_b;
  return a < b;
}

}  // namespace

bool prunes_before(std::string_view a, std::string_view b) {
  return in_pruning_order(date_key(a), a, date_key(b), b);
}

void sort(name_table& table) {
  // Each name's date is found once, not at every comparison.
  struct dated_entry {
    long date;
    name_table::entry entry;
  };
  const char* names = table.names.data();
  std::vector<dated_entry> order;
  order.reserve(table.size());
  for (name_table::entry& entry : table.entries) {
    order.push_back({date_key(names + entry.start), std::move(entry)});
  }
  std::sort(order.begin(), order.end(), [names](const dated_entry& a, const dated_entry& b) {
    return in_pruning_order(a.date, names + a.entry.start, b.date, names + b.entry.start);
  });
  for (std::size_t i = 0; i < order.size(); ++i) table.entries[i] = std::move(order[i].entry);
}
