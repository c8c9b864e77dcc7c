// corvane IF conditions: condition trees, their parser and three-valued evaluation.
//
//   auto tree = corvane::parse_condition("STEP1.RC LE 4 & ¬STEP2.ABEND");
//   if (!tree) return;                        // raw text stays authoritative
//   corvane::StepResults results;
//   results.set("STEP1", corvane::StepResult{.return_code = 0});
//   results.set("STEP2", corvane::StepResult{.return_code = 4});
//   corvane::Tri answer = tree->evaluate(results);         // Tri::TRUE_
//   std::string dump = corvane::to_string(*tree);
//   // "AND(RC(STEP1, LE, 4), NOT(ABEND(STEP2)))"
//
// Trees are immutable once built and are shared by std::shared_ptr<const
// ConditionNode>. Evaluating, comparing, printing and destroying a tree never
// recurse without bound, whatever its shape: a text of 100000 terms joined by
// AND builds a tree 100000 levels deep on its left side.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/base/limits.hpp"
#include "corvane/base/ordered_map.hpp"

namespace corvane {

/// The answer of a condition: true, false, or no answer because a step the
/// condition tests has no result. No answer stays distinct from false.
enum class Tri {
  TRUE_,    ///< the condition holds
  FALSE_,   ///< the condition does not hold
  UNKNOWN,  ///< no answer: a tested step has no result
};

/// "TRUE", "FALSE" or "UNKNOWN".
std::string_view to_string(Tri value) noexcept;

/// NOT of an answer: true and false swap; no answer stays no answer.
constexpr Tri tri_not(Tri a) noexcept {
  return a == Tri::TRUE_ ? Tri::FALSE_ : a == Tri::FALSE_ ? Tri::TRUE_ : Tri::UNKNOWN;
}

/// AND of two answers: false when either is false, else no answer when either
/// has none, else true.
constexpr Tri tri_and(Tri a, Tri b) noexcept {
  if (a == Tri::FALSE_ || b == Tri::FALSE_) return Tri::FALSE_;
  if (a == Tri::UNKNOWN || b == Tri::UNKNOWN) return Tri::UNKNOWN;
  return Tri::TRUE_;
}

/// OR of two answers: true when either is true, else no answer when either
/// has none, else false.
constexpr Tri tri_or(Tri a, Tri b) noexcept {
  if (a == Tri::TRUE_ || b == Tri::TRUE_) return Tri::TRUE_;
  if (a == Tri::UNKNOWN || b == Tri::UNKNOWN) return Tri::UNKNOWN;
  return Tri::FALSE_;
}

/// The outcome of one step that has run.
struct StepResult {
  int return_code = 0;   ///< the step's return code
  bool abended = false;  ///< true when the step ended abnormally
  /// The completion code of an abended step, "Sxxx" (system) or "Unnnn"
  /// (user); empty when it is not known.
  std::string abend_code{};
  friend bool operator==(const StepResult&, const StepResult&) = default;
};

/// Results of the steps that have run, in the order they ran: upper-case step
/// name ("STEP1", or "STEP1.PSTEP" after procedure explosion) -> result.
using StepResults = OrderedMap<StepResult>;

/// What a node is; lets a walker switch on the node family without dynamic_cast.
enum class ConditionKind {
  RETURN_CODE,  ///< ReturnCodeCondition
  ABEND,        ///< AbendCondition
  ABEND_CODE,   ///< AbendCodeCondition
  RUN,          ///< RunCondition
  NOT,          ///< NotCondition
  AND,          ///< AndCondition
  OR,           ///< OrCondition
  OTHER,        ///< a node class defined outside this module
};

class ReturnCodeCondition;
class AbendCondition;
class AbendCodeCondition;
class RunCondition;
class NotCondition;
class AndCondition;
class OrCondition;

/// Abstract base of every condition node. A node is never changed after it is
/// built, so any number of threads may evaluate a shared tree at once.
class ConditionNode {
 public:
  virtual ~ConditionNode();

  /// True, false, or no answer when a step the condition tests has no result.
  /// Changes neither the node nor `step_results`.
  virtual Tri evaluate(const StepResults& step_results) const = 0;

  /// Which member of the node family this is.
  ConditionKind kind() const noexcept { return kind_; }

 protected:
  /// For node classes defined outside this module: their kind is OTHER.
  ConditionNode() noexcept : kind_(ConditionKind::OTHER) {}
  ConditionNode(const ConditionNode&) = default;
  ConditionNode& operator=(const ConditionNode&) = default;

 private:
  // Only the seven records of this module may claim a kind other than OTHER,
  // so that a switch on kind() can safely cast to the record's class.
  explicit ConditionNode(ConditionKind kind) noexcept : kind_(kind) {}
  friend class ReturnCodeCondition;
  friend class AbendCondition;
  friend class AbendCodeCondition;
  friend class RunCondition;
  friend class NotCondition;
  friend class AndCondition;
  friend class OrCondition;

  ConditionKind kind_;
};

/// Shared handle to an immutable condition tree.
using ConditionPtr = std::shared_ptr<const ConditionNode>;

/// Compares the return code of a step with a number.
class ReturnCodeCondition final : public ConditionNode {
 public:
  /// `step_name` nothing or empty: the highest return code of all steps that
  /// have a result. `operator_` is one of "EQ", "NE", "LT", "GT", "LE", "GE".
  ReturnCodeCondition(std::optional<std::string> step_name, std::string operator_, int value);

  /// The step's return code (left) compared with `value` (right). No answer
  /// when the step has no result, when there is no result at all (no step
  /// name), or when `operator_` is not one of the six words (compared exactly).
  Tri evaluate(const StepResults& step_results) const override;

  std::optional<std::string> step_name;  ///< upper-case step name, or nothing
  std::string operator_;                 ///< canonical operator word
  int value;                             ///< the number the return code is compared with
};

/// Tests whether a step ended abnormally.
class AbendCondition final : public ConditionNode {
 public:
  /// `step_name` nothing or empty: whether any step that has a result abended.
  explicit AbendCondition(std::optional<std::string> step_name);

  /// The step's abended flag; no answer when the step has no result, or when
  /// there is no result at all (no step name).
  Tri evaluate(const StepResults& step_results) const override;

  std::optional<std::string> step_name;  ///< upper-case step name, or nothing
};

/// Compares the completion code of an abend with a code (ABENDCC).
class AbendCodeCondition final : public ConditionNode {
 public:
  /// `step_name` nothing or empty: the code of the most recent abend among
  /// the steps that have a result. `operator_` is "EQ" or "NE"; `code` is
  /// "Sxxx" or "Unnnn", upper-case.
  AbendCodeCondition(std::optional<std::string> step_name, std::string operator_, std::string code);

  /// EQ: true when the step abended with `code` (compared without regard to
  /// case), false when it ended normally or with another code; NE the
  /// opposite. No answer when the step has no result, when there is no
  /// result at all (no step name), when the abend's code is not known, or
  /// when `operator_` is neither word.
  Tri evaluate(const StepResults& step_results) const override;

  std::optional<std::string> step_name;  ///< upper-case step name, or nothing
  std::string operator_;                 ///< "EQ" or "NE"
  std::string code;                      ///< "Sxxx" or "Unnnn"
};

/// Tests whether a step was executed.
class RunCondition final : public ConditionNode {
 public:
  /// `step_name` nothing or empty: whether any step has run.
  explicit RunCondition(std::optional<std::string> step_name);

  /// True when the step has a result (any step, without a step name); never
  /// gives no answer.
  Tri evaluate(const StepResults& step_results) const override;

  std::optional<std::string> step_name;  ///< upper-case step name, or nothing
};

/// The negation of a condition.
class NotCondition final : public ConditionNode {
 public:
  /// Throws std::invalid_argument when `operand` is null.
  explicit NotCondition(ConditionPtr operand);
  ~NotCondition() override;
  NotCondition(const NotCondition&) = default;
  NotCondition& operator=(const NotCondition&) = default;

  /// True and false swap; no answer stays no answer.
  Tri evaluate(const StepResults& step_results) const override;

  ConditionPtr operand;  ///< the negated condition
};

/// The conjunction of two conditions.
class AndCondition final : public ConditionNode {
 public:
  /// Throws std::invalid_argument when `left` or `right` is null.
  AndCondition(ConditionPtr left, ConditionPtr right);
  ~AndCondition() override;
  AndCondition(const AndCondition&) = default;
  AndCondition& operator=(const AndCondition&) = default;

  /// False when either side is false, else no answer when either side has
  /// none, else true. Both sides are always evaluated, `left` first.
  Tri evaluate(const StepResults& step_results) const override;

  ConditionPtr left;   ///< the first operand
  ConditionPtr right;  ///< the second operand
};

/// The disjunction of two conditions.
class OrCondition final : public ConditionNode {
 public:
  /// Throws std::invalid_argument when `left` or `right` is null.
  OrCondition(ConditionPtr left, ConditionPtr right);
  ~OrCondition() override;
  OrCondition(const OrCondition&) = default;
  OrCondition& operator=(const OrCondition&) = default;

  /// True when either side is true, else no answer when either side has
  /// none, else false. Both sides are always evaluated, `left` first.
  Tri evaluate(const StepResults& step_results) const override;

  ConditionPtr left;   ///< the first operand
  ConditionPtr right;  ///< the second operand
};

/// True when the two trees are of the same shape with equal fields (step
/// names compared exactly, nothing distinct from empty). Nodes of kind OTHER
/// are equal only to themselves.
bool operator==(const ConditionNode& a, const ConditionNode& b);

/// Calls `fn(node)` on every node of the tree, depth first: a node before its
/// children, `operand` and `left` before `right`. Iterative, so any depth is safe.
template <typename Fn>
void for_each_node(const ConditionNode& root, Fn&& fn) {
  std::vector<const ConditionNode*> pending{&root};
  while (!pending.empty()) {
    const ConditionNode* node = pending.back();
    pending.pop_back();
    fn(*node);
    switch (node->kind()) {
      case ConditionKind::NOT:
        if (const auto& op = static_cast<const NotCondition*>(node)->operand) pending.push_back(op.get());
        break;
      case ConditionKind::AND: {
        const auto* n = static_cast<const AndCondition*>(node);
        if (n->right) pending.push_back(n->right.get());
        if (n->left) pending.push_back(n->left.get());
        break;
      }
      case ConditionKind::OR: {
        const auto* n = static_cast<const OrCondition*>(node);
        if (n->right) pending.push_back(n->right.get());
        if (n->left) pending.push_back(n->left.get());
        break;
      }
      default:
        break;
    }
  }
}

/// The canonical one-line dump of a tree: RC(STEP1, EQ, 0), ABEND(STEP2),
/// ABENDCC(STEP3, EQ, S0C4), RUN(none) (none: no step name), NOT(x), AND(x, y), OR(x, y); a node of
/// kind OTHER prints as <node>.
std::string to_string(const ConditionNode& node);

/// The tree of the condition text of an IF statement (the text between IF and
/// THEN), or null when the text is empty or not wholly understood: characters
/// or tokens that belong to no condition, text left over after a complete
/// condition, an RC test without operator or value, a value that is not a
/// number of 0..4095, a RUN or ABEND test against anything but TRUE or FALSE,
/// an ABENDCC test other than "=" or "¬=" an abend code (S and three
/// hexadecimal digits, or U and four decimal digits of 0000..4095), or nesting
/// deeper than MAX_CONDITION_DEPTH. Keywords and step names are
/// read case-insensitively; step names in the tree are upper-case. AND (&) and
/// OR (|) have equal priority and combine left to right; NOT (¬, or ^, ~, ! as
/// decks outside EBCDIC write the not sign) applies to the one comparison or
/// parenthesised condition that follows it. Never throws for malformed text.
[[nodiscard]]
ConditionPtr parse_condition(std::string_view text);

/// As parse_condition(text); when the result is null and `error` is not null,
/// stores there why the text gave no tree (empty text gives an empty reason).
[[nodiscard]]
ConditionPtr parse_condition(std::string_view text, std::string* error);

}  // namespace corvane
