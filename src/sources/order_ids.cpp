// Numbers for library orders.
#include "sources/order_ids.hpp"

#include <algorithm>

namespace corvane::detail {

std::optional<std::size_t> order_id(std::vector<std::vector<std::string>>& known, const LibraryList& libraries) {
  static const std::vector<std::string> kNone;
  const std::vector<std::string>& order = libraries ? *libraries : kNone;
  // A loader meets one order, or a few: a scan finds it, sizes compared first.
  const auto found = std::find(known.begin(), known.end(), order);
  if (found != known.end()) return static_cast<std::size_t>(found - known.begin());
  if (known.size() >= MAX_CACHED_ORDERS) return std::nullopt;
  known.push_back(order);
  return known.size() - 1;
}

}  // namespace corvane::detail
