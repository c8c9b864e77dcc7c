// The executed steps of a list of steps and conditional blocks, and the DD
// statements of a job, one at a time.
#pragma once

#include <array>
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
  explicit StepCursor(const std::vector<StepItem>& items) : inline_{{{&items, 0}}}, depth_(1) {}

  /// The next step (never a null pointer), or nullptr at the end.
  const std::shared_ptr<Step>* next() {
    while (depth_ != 0) {
      auto& [list, index] = top();
      if (index >= list->size()) {
        pop();
        continue;
      }
      const StepItem& item = (*list)[index++];
      if (const auto* step = std::get_if<std::shared_ptr<Step>>(&item)) {
        if (*step) return step;
      } else if (const ConditionalBlock* block = std::get<std::shared_ptr<ConditionalBlock>>(item).get()) {
        // Pushed first, so walked after THEN.
        push(&block->else_steps);
        push(&block->then_steps);
      }
    }
    return nullptr;
  }

 private:
  using Level = std::pair<const std::vector<StepItem>*, std::size_t>;
  // A job's cursors are many and its IF blocks mostly shallow: the first
  // levels stand in the cursor, the deeper ones in a vector of their own.
  static constexpr std::size_t kInline = 6;

  Level& top() { return depth_ <= kInline ? inline_[depth_ - 1] : deeper_.back(); }
  void push(const std::vector<StepItem>* list) {
    if (depth_ < kInline) {
      inline_[depth_] = {list, 0};
    } else {
      deeper_.emplace_back(list, 0);
    }
    ++depth_;
  }
  void pop() {
    if (depth_ > kInline) deeper_.pop_back();
    --depth_;
  }

  std::array<Level, kInline> inline_;
  std::vector<Level> deeper_;
  std::size_t depth_;
};

/// The DD statements and executed steps of a job one at a time, in the order
/// of Job::get_dd_statements, which is built on it: the JOBLIB/JOBCAT DDs,
/// then each executed step followed by its DDs and its qualified overrides.
/// A null DD pointer of the job's lists is handed out (as `slot`, with `dd`
/// null) only when `with_null_dds`. A copy goes on from where the original
/// stands; the job must outlive the cursor and keep its lists meanwhile.
class JobCursor {
 public:
  enum class Kind { Step, JoblibDD, StepDD, OverrideDD };
  struct Item {
    Kind kind = Kind::Step;
    Step* step = nullptr;                               // null for a JOBLIB/JOBCAT DD
    DDStatement* dd = nullptr;                          // null for a step
    const std::shared_ptr<DDStatement>* slot = nullptr; // where `dd` is held; null for a step
  };

  explicit JobCursor(const Job& job, bool with_null_dds = false)
      : joblib_(&job.joblib_dds), steps_(job.steps), with_null_dds_(with_null_dds) {}

  bool next(Item& item) {
    while (joblib_index_ < joblib_->size()) {
      if (take(Kind::JoblibDD, nullptr, (*joblib_)[joblib_index_++], item)) return true;
    }
    while (true) {
      if (step_) {
        if (dd_index_ < step_->dd_statements.size()) {
          if (take(Kind::StepDD, step_, step_->dd_statements[dd_index_++], item)) return true;
          continue;
        }
        if (override_ != step_->dd_overrides.end()) {
          if (take(Kind::OverrideDD, step_, (*override_++).second, item)) return true;
          continue;
        }
      }
      const std::shared_ptr<Step>* step = steps_.next();
      if (!step) return false;
      step_ = step->get();
      dd_index_ = 0;
      override_ = step_->dd_overrides.begin();
      item = {Kind::Step, step_, nullptr, nullptr};
      return true;
    }
  }

 private:
  bool take(Kind kind, Step* step, const std::shared_ptr<DDStatement>& slot, Item& item) const {
    if (!slot && !with_null_dds_) return false;
    item = {kind, step, slot.get(), &slot};
    return true;
  }

  const std::vector<std::shared_ptr<DDStatement>>* joblib_;
  std::size_t joblib_index_ = 0;
  StepCursor steps_;
  bool with_null_dds_;
  Step* step_ = nullptr;
  std::size_t dd_index_ = 0;
  OrderedMap<std::shared_ptr<DDStatement>>::const_iterator override_;
};

}  // namespace corvane::detail
