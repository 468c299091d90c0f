/*
 * Turns comma-separated flag values into trimmed text items and, for numeric flags, into 64-bit
 * integers. parseInt64CSV builds on splitCSV and keeps only the items that read whole as base-10
 * numbers.
 */
#include "cli/commands/csv.h"

#include <charconv>
#include <string_view>

#include "product-sdk/strconv.h"

namespace dux::cli {
namespace {

// Base-10 with an optional sign; leading zeros allowed.
bool ParseDecimalInt64(std::string_view s, int64_t* out) {
  // One leading '+' is stripped here and the rest goes to from_chars, so "+007" gives 7. "+-5" is
  // refused rather than read as -5.
  if (!s.empty() && s[0] == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s[0] == '-') return false;
  }
  if (s.empty()) return false;
  // The end-pointer check refuses trailing text such as "12ab". An out-of-range value fails
  // through ec.
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), *out, 10);
  return ec == std::errc() && ptr == s.data() + s.size();
}

}  // namespace

std::optional<std::vector<std::string>> splitCSV(const std::string& s) {
  std::string_view all = TrimSpace(s);
  if (all.empty()) return std::nullopt;
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    size_t comma = all.find(',', start);
    std::string_view piece = TrimSpace(all.substr(start, comma == std::string_view::npos ? all.npos : comma - start));
    if (!piece.empty()) items.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return items;
}

std::vector<int64_t> parseInt64CSV(const std::string& s) {
  std::vector<int64_t> out;
  if (auto items = splitCSV(s)) {
    for (const std::string& item : *items) {
      int64_t v;
      // Items that fail are dropped silently, so "1, x, 3" gives [1, 3].
      if (ParseDecimalInt64(item, &v)) out.push_back(v);
    }
  }
  return out;
}

}  // namespace dux::cli
