// The executed steps of a list of steps and conditional blocks, one at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "corvane/model/model.hpp"

namespace corvane::detail {

/// Walks the steps of `items` in execution order, descending into both
/// branches of every conditional block (THEN before ELSE). Nesting comes from
/// the input, so the walk keeps its own stack rather than recursing; a copy
/// goes on from where the original stands. The list must outlive the cursor.
class StepCursor {
 public:
  explicit StepCursor(const std::vector<StepItem>& items) : stack_{{&items, 0}} {}

  /// The next step (never a null pointer), or nullptr at the end.
  const std::shared_ptr<Step>* next() {
    while (!stack_.empty()) {
      auto& [list, index] = stack_.back();
      if (index >= list->size()) {
        stack_.pop_back();
        continue;
      }
      const StepItem& item = (*list)[index++];
      if (const auto* step = std::get_if<std::shared_ptr<Step>>(&item)) {
        if (*step) return step;
      } else if (const ConditionalBlock* block = std::get<std::shared_ptr<ConditionalBlock>>(item).get()) {
        // Pushed first, so walked after THEN.
        stack_.emplace_back(&block->else_steps, 0);
        stack_.emplace_back(&block->then_steps, 0);
      }
    }
    return nullptr;
  }

 private:
  std::vector<std::pair<const std::vector<StepItem>*, std::size_t>> stack_;
};

}  // namespace corvane::detail
