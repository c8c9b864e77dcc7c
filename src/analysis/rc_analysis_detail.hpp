// Return-code feasibility internals shared by the analysis and its tests: the
// step window, and the two ways of trying a condition over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "corvane/model/condition_parser.hpp"

namespace corvane::detail {

/// Most steps a window holds besides those the condition names.
inline constexpr std::size_t STEP_WINDOW = 8;

/// Names of the steps met so far, each once, ordered by its latest
/// appearance: adding a name already held moves it to the most recent end.
/// Keeps the window cheap to build however often a name repeats.
class RecentNames {
 public:
  RecentNames() = default;
  // The index points into the list's nodes: moving keeps them, copying would not.
  RecentNames(const RecentNames&) = delete;
  RecentNames& operator=(const RecentNames&) = delete;
  RecentNames(RecentNames&&) = default;
  RecentNames& operator=(RecentNames&&) = default;

  void add(const std::string& name);
  bool empty() const noexcept { return order_.empty(); }
  std::size_t size() const noexcept { return order_.size(); }
  /// Most recent last.
  const std::list<std::string>& in_order() const noexcept { return order_; }

 private:
  std::list<std::string> order_;
  std::unordered_map<std::string_view, std::list<std::string>::iterator> where_;
};

/// Upper-case names of the steps that the tree's RC, ABEND and RUN tests
/// name, sorted by character code, each once.
std::vector<std::string> collect_referenced_steps(const ConditionNode& ast);

/// The names a condition is tried over: the latest STEP_WINDOW names of
/// `predecessors` that `referenced` does not hold, in the order they ran, then
/// every name of `referenced` (sorted, distinct). Empty only when both are.
std::vector<std::string> step_window(const RecentNames& predecessors, const std::vector<std::string>& referenced);

/// Most combinations evaluated together, one per bit of a block of words.
inline constexpr std::size_t MAX_LANES = 4096;

/// What trying a condition over every combination showed.
struct DomainOutcome {
  bool ever_true = false;   ///< some combination made it true
  bool ever_false = false;  ///< some combination made it false
  bool complete = true;     ///< false when the budget ran out before the answer was known
  friend bool operator==(const DomainOutcome&, const DomainOutcome&) = default;
};

/// Tries `ast` with each name of `window` given a return code of `rc_domain`
/// and an abend flag of `abend_values`, in every combination (one combination,
/// the empty results, when `window` is empty). Enumerates only what the tree
/// can observe and stops once both answers are seen; trees holding node
/// classes of the caller's own are tried literally. `complete` is false when
/// more than `budget` combinations would be needed (a branch of the search
/// skipped as holding nothing new counts as one). `lane_limit` caps the
/// combinations evaluated together (tests lower it to exercise the search).
/// `work`, when given, holds the work the call may do and receives the work it
/// did (operations of the condition walked, about the same time each); the
/// outcome is incomplete when more would be needed.
DomainOutcome evaluate_over_domain(const ConditionNode& ast, const std::vector<std::string>& window,
                                   std::span<const int> rc_domain, std::span<const bool> abend_values,
                                   std::uint64_t budget, std::size_t lane_limit = MAX_LANES,
                                   std::uint64_t* work = nullptr);

/// The same by trying every combination of the window literally, in order,
/// through ConditionNode::evaluate; stops once both answers are seen or after
/// `budget` combinations.
DomainOutcome evaluate_over_domain_literally(const ConditionNode& ast, const std::vector<std::string>& window,
                                             std::span<const int> rc_domain, std::span<const bool> abend_values,
                                             std::uint64_t budget, std::uint64_t* work = nullptr);

}  // namespace corvane::detail
