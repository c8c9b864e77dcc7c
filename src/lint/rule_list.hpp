// Private to the lint layer: the one place a rule joins a rule list.
#pragma once

#include <memory>
#include <vector>

#include "corvane/lint/base.hpp"

namespace corvane::detail {

/// Appends `rule` to `rules`; throws std::invalid_argument for a null rule,
/// an empty code, or a code already in the list.
void append_rule(std::vector<std::shared_ptr<const LintRule>>& rules, std::shared_ptr<const LintRule> rule);

}  // namespace corvane::detail
