// Private: numbers for the library orders a loader's cache meets, so that a
// cache entry holds a number in place of a copy of the whole order.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "corvane/model/procedure_loader.hpp"

namespace corvane::detail {

/// Orders one cache numbers; past them a lookup goes uncached (still charged
/// to its call's allowance) rather than the cache holding ever more orders.
inline constexpr std::size_t MAX_CACHED_ORDERS = 64;

/// The number of `libraries` among the orders `known` (no list and an empty
/// list are one order), which is extended by a new order; nothing when
/// `known` holds MAX_CACHED_ORDERS others already. The caller guards `known`.
std::optional<std::size_t> order_id(std::vector<std::vector<std::string>>& known, const LibraryList& libraries);

}  // namespace corvane::detail
