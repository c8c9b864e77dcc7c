// Return-code feasibility: which IF branches no combination of step results takes.
#include "corvane/analysis/rc_analysis.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <iterator>
#include <limits>
#include <numeric>
#include <optional>
#include <span>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "analysis/rc_analysis_detail.hpp"
#include "corvane/base/text.hpp"
#include "corvane/model/condition_parser.hpp"

namespace corvane {

namespace detail {

void RecentNames::add(const std::string& name) {
  if (const auto it = where_.find(name); it != where_.end()) {
    order_.splice(order_.end(), order_, it->second);
    return;
  }
  order_.push_back(name);
  const auto last = std::prev(order_.end());
  where_.emplace(std::string_view(*last), last);
}

namespace {

const std::optional<std::string>* step_name_of(const ConditionNode& node) noexcept {
  switch (node.kind()) {
    case ConditionKind::RETURN_CODE: return &static_cast<const ReturnCodeCondition&>(node).step_name;
    case ConditionKind::ABEND: return &static_cast<const AbendCondition&>(node).step_name;
    case ConditionKind::RUN: return &static_cast<const RunCondition&>(node).step_name;
    default: return nullptr;
  }
}

// The upper-case step an atom names, or nothing for an atom without one.
std::optional<std::string> named_step(const ConditionNode& node) {
  const std::optional<std::string>* name = step_name_of(node);
  if (!name || !*name || (*name)->empty()) return std::nullopt;
  return text::upper_ascii(**name);
}

}  // namespace

std::vector<std::string> collect_referenced_steps(const ConditionNode& ast) {
  std::vector<std::string> names;
  for_each_node(ast, [&names](const ConditionNode& node) {
    if (auto name = named_step(node)) names.push_back(std::move(*name));
  });
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::vector<std::string> step_window(const RecentNames& predecessors, const std::vector<std::string>& referenced) {
  const std::unordered_set<std::string_view> named(referenced.begin(), referenced.end());
  std::vector<std::string> window;
  // The names are distinct, so this looks at most |referenced| + STEP_WINDOW of them.
  const auto& order = predecessors.in_order();
  for (auto it = order.rbegin(); it != order.rend() && window.size() < STEP_WINDOW; ++it) {
    if (!named.contains(*it)) window.push_back(*it);
  }
  std::reverse(window.begin(), window.end());
  window.insert(window.end(), referenced.begin(), referenced.end());
  return window;
}

namespace {

// ---------------------------------------------------------------------------
// Literal enumeration

// Moves `digits` to the next combination, the last digit fastest; false once
// every combination has been seen.
bool advance(std::vector<std::size_t>& digits, std::size_t base) noexcept {
  for (std::size_t i = digits.size(); i > 0; --i) {
    if (++digits[i - 1] < base) return true;
    digits[i - 1] = 0;
  }
  return false;
}

void record(DomainOutcome& out, Tri answer) noexcept {
  if (answer == Tri::TRUE_) out.ever_true = true;
  if (answer == Tri::FALSE_) out.ever_false = true;
}

}  // namespace

DomainOutcome evaluate_over_domain_literally(const ConditionNode& ast, const std::vector<std::string>& window,
                                             std::span<const int> rc_domain, std::span<const bool> abend_values,
                                             std::uint64_t budget) {
  DomainOutcome out;
  const std::size_t n = window.size();
  if (n > 0 && (rc_domain.empty() || abend_values.empty())) return out;
  StepResults results;
  results.reserve(n);
  for (const auto& name : window) results.set(name, StepResult{});
  std::vector<std::size_t> rc(n, 0);
  std::vector<std::size_t> abend(n, 0);
  std::uint64_t tried = 0;
  for (;;) {
    auto entry = results.begin();
    for (std::size_t i = 0; i < n; ++i, ++entry) {
      entry->second = StepResult{.return_code = rc_domain[rc[i]], .abended = abend_values[abend[i]]};
    }
    record(out, ast.evaluate(results));
    if (out.ever_true && out.ever_false) return out;
    if (!advance(abend, abend_values.size()) && !advance(rc, rc_domain.size())) return out;
    if (++tried >= budget) {
      out.complete = false;
      return out;
    }
  }
}

namespace {

// ---------------------------------------------------------------------------
// Enumeration of what the condition observes
//
// Under the system's rules a condition reads, of the window, only: the return
// codes and abend flags of the steps its tests name, the highest return code
// of all window steps (RC without a step name), whether any window step
// abended (ABEND without one), and which steps have a result (RUN, constant
// here since every window step has one). So:
//  - A variable stands for each return code and each abend flag a test names.
//    The steps whose return code no test names enter the highest return code
//    together: over a domain, the highest of any number of them takes exactly
//    the domain's values, so one variable stands for all of them; the same for
//    the abend flags the "any abend" reads.
//  - Return codes that no comparison of the condition tells apart (the same
//    side of, or equal to, each constant compared with) give the same answer,
//    also through the highest return code, so one representative of each such
//    class is tried.
//  - The innermost variables are laid out over the bits of machine words and
//    the tree is evaluated for up to 4096 combinations at once, three-valued
//    as a pair of masks (true lanes, false lanes).
//  - The outer variables are searched depth first. At each node the tree is
//    evaluated over sets of answers (what each test can still give); a branch
//    that can give only answers already seen is skipped, and the search stops
//    when both answers have been seen.

enum class Cmp : std::uint8_t { EQ, NE, LT, GT, LE, GE };

std::optional<Cmp> comparison_of(std::string_view word) noexcept {
  static constexpr std::pair<std::string_view, Cmp> WORDS[] = {
      {"EQ", Cmp::EQ}, {"NE", Cmp::NE}, {"LT", Cmp::LT}, {"GT", Cmp::GT}, {"LE", Cmp::LE}, {"GE", Cmp::GE},
  };
  for (const auto& [w, cmp] : WORDS) {
    if (w == word) return cmp;
  }
  return std::nullopt;
}

bool compare(Cmp cmp, int rc, int value) noexcept {
  switch (cmp) {
    case Cmp::EQ: return rc == value;
    case Cmp::NE: return rc != value;
    case Cmp::LT: return rc < value;
    case Cmp::GT: return rc > value;
    case Cmp::LE: return rc <= value;
    case Cmp::GE: return rc >= value;
  }
  return false;
}

// Sets of answers, one bit each.
using AnswerSet = std::uint8_t;
constexpr AnswerSet A_TRUE = 1;
constexpr AnswerSet A_FALSE = 2;
constexpr AnswerSet A_UNKNOWN = 4;

constexpr AnswerSet set_of(Tri t) noexcept {
  return t == Tri::TRUE_ ? A_TRUE : t == Tri::FALSE_ ? A_FALSE : A_UNKNOWN;
}
constexpr AnswerSet set_of(bool b) noexcept { return b ? A_TRUE : A_FALSE; }

constexpr Tri tri_and(Tri a, Tri b) noexcept {
  if (a == Tri::FALSE_ || b == Tri::FALSE_) return Tri::FALSE_;
  if (a == Tri::UNKNOWN || b == Tri::UNKNOWN) return Tri::UNKNOWN;
  return Tri::TRUE_;
}
constexpr Tri tri_or(Tri a, Tri b) noexcept {
  if (a == Tri::TRUE_ || b == Tri::TRUE_) return Tri::TRUE_;
  if (a == Tri::UNKNOWN || b == Tri::UNKNOWN) return Tri::UNKNOWN;
  return Tri::FALSE_;
}

// table[a][b]: every answer of combining an answer of set a with one of set b.
template <Tri (*Combine)(Tri, Tri)>
constexpr std::array<std::array<AnswerSet, 8>, 8> combine_table() {
  constexpr Tri ALL[] = {Tri::TRUE_, Tri::FALSE_, Tri::UNKNOWN};
  std::array<std::array<AnswerSet, 8>, 8> table{};
  for (int a = 0; a < 8; ++a) {
    for (int b = 0; b < 8; ++b) {
      AnswerSet s = 0;
      for (const Tri x : ALL) {
        for (const Tri y : ALL) {
          if ((a & set_of(x)) && (b & set_of(y))) s |= set_of(Combine(x, y));
        }
      }
      table[a][b] = s;
    }
  }
  return table;
}
constexpr auto AND_SETS = combine_table<tri_and>();
constexpr auto OR_SETS = combine_table<tri_or>();

constexpr AnswerSet not_set(AnswerSet s) noexcept {
  return static_cast<AnswerSet>(((s & A_TRUE) ? A_FALSE : 0) | ((s & A_FALSE) ? A_TRUE : 0) | (s & A_UNKNOWN));
}

enum class OpKind : std::uint8_t {
  CONST,      // a fixed answer
  RC_VAR,     // a return-code variable compared with `value`
  ABEND_VAR,  // an abend-flag variable
  RC_MAX,     // the highest return code of the window compared with `value`
  ABEND_ANY,  // whether any window step abended
  NOT,
  AND,
  OR,
};

struct Op {
  OpKind kind = OpKind::CONST;
  Tri constant = Tri::UNKNOWN;
  Cmp cmp = Cmp::EQ;
  int value = 0;
  int step = -1;  // window index while compiling
  int var = -1;   // variable index
};

struct Variable {
  bool is_rc = true;
  std::vector<int> values;  // representative return codes, or abend flags as 0/1
};

constexpr int WORD_BITS = 64;
constexpr int MAX_WORDS = MAX_LANES / WORD_BITS;
// Slots of the evaluation stack times words per slot stay within this.
constexpr std::size_t STACK_WORDS = 1 << 14;

class Enumeration {
 public:
  Enumeration(std::span<const int> rc_domain, std::span<const bool> abend_values, std::uint64_t budget,
              std::size_t lane_limit)
      : rc_domain_(rc_domain), abend_values_(abend_values), budget_(budget), lane_limit_(lane_limit) {}

  // False when the tree holds a node this module does not know.
  bool compile(const ConditionNode& ast, const std::vector<std::string>& window) {
    window_size_ = window.size();
    std::unordered_map<std::string_view, int> index;
    for (std::size_t i = 0; i < window.size(); ++i) index.emplace(window[i], static_cast<int>(i));
    const auto find = [&index](const ConditionNode& node) -> std::optional<int> {
      const std::optional<std::string> name = named_step(node);
      if (!name) return std::nullopt;
      const auto it = index.find(*name);
      return it == index.end() ? -1 : it->second;  // -1: named, but without a result
    };

    struct Pending {
      const ConditionNode* node;
      bool children_done;
    };
    std::vector<Pending> pending{{&ast, false}};
    int depth = 0;
    while (!pending.empty()) {
      const Pending p = pending.back();
      pending.pop_back();
      const ConditionNode* node = p.node;
      Op op;
      if (!node) {
        op.constant = Tri::UNKNOWN;  // a missing child has no answer, as in evaluation
      } else {
        switch (node->kind()) {
          case ConditionKind::NOT:
          case ConditionKind::AND:
          case ConditionKind::OR:
            if (!p.children_done) {
              pending.push_back({node, true});
              if (node->kind() == ConditionKind::NOT) {
                pending.push_back({static_cast<const NotCondition*>(node)->operand.get(), false});
              } else if (node->kind() == ConditionKind::AND) {
                const auto* n = static_cast<const AndCondition*>(node);
                pending.push_back({n->right.get(), false});
                pending.push_back({n->left.get(), false});
              } else {
                const auto* n = static_cast<const OrCondition*>(node);
                pending.push_back({n->right.get(), false});
                pending.push_back({n->left.get(), false});
              }
              continue;
            }
            op.kind = node->kind() == ConditionKind::NOT ? OpKind::NOT
                      : node->kind() == ConditionKind::AND ? OpKind::AND
                                                            : OpKind::OR;
            break;
          case ConditionKind::RETURN_CODE: {
            const auto& rc = static_cast<const ReturnCodeCondition&>(*node);
            const std::optional<Cmp> cmp = comparison_of(rc.operator_);
            const std::optional<int> step = find(rc);
            if (!cmp || (step && *step < 0) || (!step && window_size_ == 0)) break;  // no answer
            op.kind = step ? OpKind::RC_VAR : OpKind::RC_MAX;
            op.cmp = *cmp;
            op.value = rc.value;
            op.step = step.value_or(-1);
            break;
          }
          case ConditionKind::ABEND: {
            const std::optional<int> step = find(*node);
            if ((step && *step < 0) || (!step && window_size_ == 0)) break;  // no answer
            op.kind = step ? OpKind::ABEND_VAR : OpKind::ABEND_ANY;
            op.step = step.value_or(-1);
            break;
          }
          case ConditionKind::RUN: {
            const std::optional<int> step = find(*node);
            op.constant = (step ? *step >= 0 : window_size_ > 0) ? Tri::TRUE_ : Tri::FALSE_;
            break;
          }
          case ConditionKind::OTHER:
            return false;
        }
      }
      if (op.kind == OpKind::AND || op.kind == OpKind::OR) {
        --depth;
      } else if (op.kind != OpKind::NOT) {
        max_depth_ = std::max(max_depth_, ++depth);
      }
      ops_.push_back(op);
    }
    make_variables();
    return true;
  }

  DomainOutcome run() {
    if (window_size_ > 0 && (rc_domain_.empty() || abend_values_.empty())) return {};
    prepare_lanes();
    prepare_sets();
    std::vector<int> chosen(outer_, 0);  // class index of each outer variable
    std::size_t level = 0;               // outer variables 0..level-1 are chosen
    for (;;) {
      const AnswerSet possible = possible_answers(chosen, level);
      if ((possible & ~(seen_ | A_UNKNOWN)) == 0) {
        // Nothing new below this node. A skipped branch holds at least one
        // combination and counts as one, so the count never passes the
        // number of combinations, and the branches skipped are bounded too.
        if (!spend(1)) return out_;
      } else if (level < outer_) {
        chosen[level++] = 0;
        continue;
      } else {
        if (!spend(lanes_)) return out_;
        evaluate_lanes(chosen);
        if (out_.ever_true && out_.ever_false) return out_;
      }
      // The next sibling, climbing while a level is exhausted.
      for (;;) {
        if (level == 0) return out_;
        if (++chosen[level - 1] < static_cast<int>(vars_[level - 1].values.size())) break;
        --level;
      }
    }
  }

 private:
  // Counts `combinations` against the budget; false, and the outcome marked
  // incomplete, when they would exceed it.
  bool spend(std::uint64_t combinations) {
    if (combinations > budget_ - tried_) {
      out_.complete = false;
      return false;
    }
    tried_ += combinations;
    return true;
  }

  // Finds the variables, orders them by first use and picks their values.
  void make_variables() {
    std::vector<char> rc_named(window_size_, 0);
    std::vector<char> abend_named(window_size_, 0);
    std::vector<std::vector<int>> constants(window_size_);
    bool uses_max = false;
    bool uses_any = false;
    std::vector<int> max_constants;
    for (const Op& op : ops_) {
      if (op.kind == OpKind::RC_VAR) {
        rc_named[static_cast<std::size_t>(op.step)] = 1;
        constants[static_cast<std::size_t>(op.step)].push_back(op.value);
      } else if (op.kind == OpKind::ABEND_VAR) {
        abend_named[static_cast<std::size_t>(op.step)] = 1;
      } else if (op.kind == OpKind::RC_MAX) {
        uses_max = true;
        max_constants.push_back(op.value);
      } else if (op.kind == OpKind::ABEND_ANY) {
        uses_any = true;
      }
    }
    const bool anonymous_rc = uses_max && std::count(rc_named.begin(), rc_named.end(), 0) > 0;
    const bool anonymous_abend = uses_any && std::count(abend_named.begin(), abend_named.end(), 0) > 0;

    std::vector<int> abend_flags;
    for (const bool b : abend_values_) {
      if (std::find(abend_flags.begin(), abend_flags.end(), int{b}) == abend_flags.end()) abend_flags.push_back(b);
    }
    std::vector<int> rc_var_of(window_size_, -1);
    std::vector<int> abend_var_of(window_size_, -1);
    int anonymous_rc_var = -1;
    int anonymous_abend_var = -1;
    const auto add_rc = [&](std::vector<int> cuts) {
      cuts.insert(cuts.end(), max_constants.begin(), max_constants.end());
      vars_.push_back({true, representatives(std::move(cuts))});
      return static_cast<int>(vars_.size() - 1);
    };
    const auto add_abend = [&] {
      vars_.push_back({false, abend_flags});
      return static_cast<int>(vars_.size() - 1);
    };
    for (Op& op : ops_) {
      const auto s = static_cast<std::size_t>(op.step);
      if (op.kind == OpKind::RC_VAR) {
        if (rc_var_of[s] < 0) rc_var_of[s] = add_rc(constants[s]);
        op.var = rc_var_of[s];
      } else if (op.kind == OpKind::ABEND_VAR) {
        if (abend_var_of[s] < 0) abend_var_of[s] = add_abend();
        op.var = abend_var_of[s];
      } else if (op.kind == OpKind::RC_MAX && anonymous_rc && anonymous_rc_var < 0) {
        anonymous_rc_var = add_rc({});
      } else if (op.kind == OpKind::ABEND_ANY && anonymous_abend && anonymous_abend_var < 0) {
        anonymous_abend_var = add_abend();
      }
    }
    for (const Variable& v : vars_) (v.is_rc ? rc_vars_ : abend_vars_) += 1;

    // A variable of one value is no choice: it goes last, among the variables
    // that share the lanes, so that every searched level branches.
    std::vector<int> order(vars_.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_partition(order.begin(), order.end(),
                          [this](int v) { return vars_[static_cast<std::size_t>(v)].values.size() > 1; });
    std::vector<int> new_index(vars_.size());
    std::vector<Variable> reordered;
    reordered.reserve(vars_.size());
    for (const int v : order) {
      new_index[static_cast<std::size_t>(v)] = static_cast<int>(reordered.size());
      reordered.push_back(std::move(vars_[static_cast<std::size_t>(v)]));
    }
    vars_ = std::move(reordered);
    for (Op& op : ops_) {
      if (op.var >= 0) op.var = new_index[static_cast<std::size_t>(op.var)];
    }
  }

  // One return code of the domain for each class of return codes that the
  // comparisons with `cuts` cannot tell apart, in domain order.
  std::vector<int> representatives(std::vector<int> cuts) const {
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<char> taken(2 * cuts.size() + 1, 0);
    std::vector<int> reps;
    for (const int rc : rc_domain_) {
      const auto below = std::lower_bound(cuts.begin(), cuts.end(), rc);
      const std::size_t cell = 2 * static_cast<std::size_t>(below - cuts.begin()) +
                               (below != cuts.end() && *below == rc ? 1 : 0);
      if (!taken[cell]) {
        taken[cell] = 1;
        reps.push_back(rc);
      }
    }
    return reps;
  }

  // Chooses the inner variables, which share the lanes of one evaluation.
  void prepare_lanes() {
    const std::size_t slots = static_cast<std::size_t>(std::max(max_depth_, 1));
    words_ = static_cast<int>(std::clamp<std::size_t>(STACK_WORDS / slots, 1, MAX_WORDS));
    const std::size_t max_lanes = std::min(static_cast<std::size_t>(words_) * WORD_BITS, lane_limit_);
    outer_ = vars_.size();
    lanes_ = 1;
    while (outer_ > 0 && lanes_ * vars_[outer_ - 1].values.size() <= max_lanes) {
      lanes_ *= vars_[outer_ - 1].values.size();
      --outer_;
    }
    words_ = static_cast<int>((lanes_ + WORD_BITS - 1) / WORD_BITS);
    last_word_mask_ = lanes_ % WORD_BITS == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << (lanes_ % WORD_BITS)) - 1;

    // The class of each inner variable in each lane, the last variable fastest.
    lane_class_.assign(vars_.size(), {});
    std::size_t stride = 1;
    for (std::size_t v = vars_.size(); v > outer_; --v) {
      const std::size_t size = vars_[v - 1].values.size();
      auto& classes = lane_class_[v - 1];
      classes.resize(lanes_);
      for (std::size_t lane = 0; lane < lanes_; ++lane) classes[lane] = static_cast<int>((lane / stride) % size);
      stride *= size;
    }
    inner_max_.assign(lanes_, INT_MIN);
    inner_any_.assign(static_cast<std::size_t>(words_), 0);
    for (std::size_t v = outer_; v < vars_.size(); ++v) {
      for (std::size_t lane = 0; lane < lanes_; ++lane) {
        const int value = vars_[v].values[static_cast<std::size_t>(lane_class_[v][lane])];
        if (vars_[v].is_rc) {
          inner_max_[lane] = std::max(inner_max_[lane], value);
        } else if (value) {
          inner_any_[lane / WORD_BITS] |= std::uint64_t{1} << (lane % WORD_BITS);
        }
      }
    }
    // Masks of the tests of inner variables, the same for every outer choice.
    fixed_.assign(ops_.size(), {});
    for (std::size_t i = 0; i < ops_.size(); ++i) {
      const Op& op = ops_[i];
      if ((op.kind != OpKind::RC_VAR && op.kind != OpKind::ABEND_VAR) || !is_inner(op.var)) continue;
      auto& masks = fixed_[i];
      masks.assign(2 * static_cast<std::size_t>(words_), 0);
      for (std::size_t lane = 0; lane < lanes_; ++lane) {
        const bool truth = answer(op, class_value(op.var, lane_class_[static_cast<std::size_t>(op.var)][lane]));
        masks[(truth ? 0 : static_cast<std::size_t>(words_)) + lane / WORD_BITS] |= std::uint64_t{1}
                                                                                  << (lane % WORD_BITS);
      }
    }
    stack_true_.assign(slots * static_cast<std::size_t>(words_), 0);
    stack_false_.assign(slots * static_cast<std::size_t>(words_), 0);
  }

  // What each test can give over all the values of its variable, and what the
  // highest return code can give from each domain value upwards.
  void prepare_sets() {
    sorted_domain_.assign(rc_domain_.begin(), rc_domain_.end());
    std::sort(sorted_domain_.begin(), sorted_domain_.end());
    sorted_domain_.erase(std::unique(sorted_domain_.begin(), sorted_domain_.end()), sorted_domain_.end());
    any_set_.assign(ops_.size(), 0);
    from_value_.assign(ops_.size(), {});
    for (std::size_t i = 0; i < ops_.size(); ++i) {
      const Op& op = ops_[i];
      if (op.kind == OpKind::RC_VAR || op.kind == OpKind::ABEND_VAR) {
        for (const int value : vars_[static_cast<std::size_t>(op.var)].values) any_set_[i] |= set_of(answer(op, value));
      } else if (op.kind == OpKind::RC_MAX) {
        auto& suffix = from_value_[i];
        suffix.assign(sorted_domain_.size() + 1, 0);
        for (std::size_t k = sorted_domain_.size(); k > 0; --k) {
          suffix[k - 1] = static_cast<AnswerSet>(suffix[k] | set_of(answer(op, sorted_domain_[k - 1])));
        }
      } else if (op.kind == OpKind::ABEND_ANY) {
        for (const bool b : abend_values_) any_set_[i] |= set_of(b);
      }
    }
  }

  bool is_inner(int var) const noexcept { return static_cast<std::size_t>(var) >= outer_; }

  int class_value(int var, int cls) const { return vars_[static_cast<std::size_t>(var)].values[static_cast<std::size_t>(cls)]; }

  static bool answer(const Op& op, int value) noexcept {
    return op.kind == OpKind::ABEND_VAR || op.kind == OpKind::ABEND_ANY ? value != 0 : compare(op.cmp, value, op.value);
  }

  struct Chosen {
    int max = INT_MIN;         // highest chosen return code
    bool any_abend = false;    // some chosen abend flag is true
    std::size_t rc_count = 0;  // return-code variables chosen
    std::size_t abend_count = 0;
  };

  Chosen summarise(const std::vector<int>& chosen, std::size_t level) const {
    Chosen c;
    for (std::size_t v = 0; v < level; ++v) {
      const int value = vars_[v].values[static_cast<std::size_t>(chosen[v])];
      if (vars_[v].is_rc) {
        c.max = std::max(c.max, value);
        ++c.rc_count;
      } else {
        c.any_abend = c.any_abend || value != 0;
        ++c.abend_count;
      }
    }
    return c;
  }

  // Every answer the tree can still give with the first `level` outer
  // variables chosen; more answers than it can give is allowed, fewer is not.
  AnswerSet possible_answers(const std::vector<int>& chosen, std::size_t level) {
    const Chosen c = summarise(chosen, level);
    sets_.clear();
    for (std::size_t i = 0; i < ops_.size(); ++i) {
      const Op& op = ops_[i];
      switch (op.kind) {
        case OpKind::CONST: sets_.push_back(set_of(op.constant)); break;
        case OpKind::RC_VAR:
        case OpKind::ABEND_VAR:
          if (static_cast<std::size_t>(op.var) < level) {
            sets_.push_back(set_of(answer(op, class_value(op.var, chosen[static_cast<std::size_t>(op.var)]))));
          } else {
            sets_.push_back(any_set_[i]);
          }
          break;
        case OpKind::RC_MAX:
          if (c.rc_count == rc_vars_) {
            sets_.push_back(set_of(answer(op, c.max)));
          } else {
            // The highest return code is the highest chosen one (a domain
            // value) or a domain value above it.
            const auto from = std::lower_bound(sorted_domain_.begin(), sorted_domain_.end(), c.max);
            sets_.push_back(from_value_[i][static_cast<std::size_t>(from - sorted_domain_.begin())]);
          }
          break;
        case OpKind::ABEND_ANY:
          if (c.any_abend) {
            sets_.push_back(A_TRUE);
          } else {
            sets_.push_back(c.abend_count == abend_vars_ ? A_FALSE : any_set_[i]);
          }
          break;
        case OpKind::NOT: sets_.back() = not_set(sets_.back()); break;
        case OpKind::AND:
        case OpKind::OR: {
          const AnswerSet right = sets_.back();
          sets_.pop_back();
          sets_.back() = (op.kind == OpKind::AND ? AND_SETS : OR_SETS)[sets_.back()][right];
          break;
        }
      }
    }
    return sets_.back();
  }

  // Evaluates the tree for every lane under the current outer choice.
  void evaluate_lanes(const std::vector<int>& chosen) {
    const Chosen c = summarise(chosen, outer_);
    const auto w = static_cast<std::size_t>(words_);
    std::size_t top = 0;  // slots in use
    const auto fill = [w](std::uint64_t* t, std::uint64_t* f, Tri value) {
      std::fill(t, t + w, value == Tri::TRUE_ ? ~std::uint64_t{0} : 0);
      std::fill(f, f + w, value == Tri::FALSE_ ? ~std::uint64_t{0} : 0);
    };
    for (std::size_t i = 0; i < ops_.size(); ++i) {
      const Op& op = ops_[i];
      std::uint64_t* t = &stack_true_[top * w];
      std::uint64_t* f = &stack_false_[top * w];
      switch (op.kind) {
        case OpKind::CONST: fill(t, f, op.constant); ++top; break;
        case OpKind::RC_VAR:
        case OpKind::ABEND_VAR:
          if (is_inner(op.var)) {
            std::copy_n(fixed_[i].data(), w, t);
            std::copy_n(fixed_[i].data() + w, w, f);
          } else {
            const bool truth = answer(op, class_value(op.var, chosen[static_cast<std::size_t>(op.var)]));
            fill(t, f, truth ? Tri::TRUE_ : Tri::FALSE_);
          }
          ++top;
          break;
        case OpKind::RC_MAX:
          std::fill(t, t + w, 0);
          for (std::size_t lane = 0; lane < lanes_; ++lane) {
            if (answer(op, std::max(c.max, inner_max_[lane]))) t[lane / WORD_BITS] |= std::uint64_t{1} << (lane % WORD_BITS);
          }
          for (std::size_t k = 0; k < w; ++k) f[k] = ~t[k];
          ++top;
          break;
        case OpKind::ABEND_ANY:
          if (c.any_abend) {
            fill(t, f, Tri::TRUE_);
          } else {
            for (std::size_t k = 0; k < w; ++k) {
              t[k] = inner_any_[k];
              f[k] = ~inner_any_[k];
            }
          }
          ++top;
          break;
        case OpKind::NOT: {
          std::uint64_t* a_t = &stack_true_[(top - 1) * w];
          std::uint64_t* a_f = &stack_false_[(top - 1) * w];
          std::swap_ranges(a_t, a_t + w, a_f);
          break;
        }
        case OpKind::AND:
        case OpKind::OR: {
          std::uint64_t* a_t = &stack_true_[(top - 2) * w];
          std::uint64_t* a_f = &stack_false_[(top - 2) * w];
          const std::uint64_t* b_t = &stack_true_[(top - 1) * w];
          const std::uint64_t* b_f = &stack_false_[(top - 1) * w];
          if (op.kind == OpKind::AND) {
            for (std::size_t k = 0; k < w; ++k) {
              a_t[k] &= b_t[k];
              a_f[k] |= b_f[k];
            }
          } else {
            for (std::size_t k = 0; k < w; ++k) {
              a_t[k] |= b_t[k];
              a_f[k] &= b_f[k];
            }
          }
          --top;
          break;
        }
      }
    }
    for (std::size_t k = 0; k < w; ++k) {
      const std::uint64_t valid = k + 1 == w ? last_word_mask_ : ~std::uint64_t{0};
      if (stack_true_[k] & valid) out_.ever_true = true;
      if (stack_false_[k] & valid) out_.ever_false = true;
    }
    seen_ = static_cast<AnswerSet>((out_.ever_true ? A_TRUE : 0) | (out_.ever_false ? A_FALSE : 0));
  }

  std::span<const int> rc_domain_;
  std::span<const bool> abend_values_;
  std::uint64_t budget_;
  std::size_t lane_limit_;
  std::size_t window_size_ = 0;

  std::vector<Op> ops_;  // the tree in postorder
  int max_depth_ = 0;    // most evaluation-stack slots the ops need
  std::vector<Variable> vars_;
  std::size_t rc_vars_ = 0;
  std::size_t abend_vars_ = 0;

  std::size_t outer_ = 0;  // variables 0..outer_-1 are searched; the rest share the lanes
  std::size_t lanes_ = 1;
  int words_ = 1;
  std::uint64_t last_word_mask_ = ~std::uint64_t{0};
  std::vector<std::vector<int>> lane_class_;
  std::vector<int> inner_max_;
  std::vector<std::uint64_t> inner_any_;
  std::vector<std::vector<std::uint64_t>> fixed_;  // true words then false words
  std::vector<std::uint64_t> stack_true_;
  std::vector<std::uint64_t> stack_false_;

  std::vector<int> sorted_domain_;
  std::vector<AnswerSet> any_set_;
  std::vector<std::vector<AnswerSet>> from_value_;
  std::vector<AnswerSet> sets_;

  DomainOutcome out_;
  AnswerSet seen_ = 0;
  std::uint64_t tried_ = 0;
};

}  // namespace

DomainOutcome evaluate_over_domain(const ConditionNode& ast, const std::vector<std::string>& window,
                                   std::span<const int> rc_domain, std::span<const bool> abend_values,
                                   std::uint64_t budget, std::size_t lane_limit) {
  Enumeration enumeration(rc_domain, abend_values, budget, lane_limit);
  if (!enumeration.compile(ast, window)) {
    return evaluate_over_domain_literally(ast, window, rc_domain, abend_values, budget);
  }
  return enumeration.run();
}

}  // namespace detail

// ---------------------------------------------------------------------------
// The walk

bool FeasibilityReport::is_empty() const noexcept {
  return unreachable_steps.empty() && always_skipped.empty() && contradictory_conditions.empty() &&
         duplicate_if_branches.empty();
}

namespace {

// One list of steps and blocks being walked.
struct Frame {
  Frame(const std::vector<StepItem>* items, std::optional<std::string> signature)
      : items(items), signature(std::move(signature)) {}

  const std::vector<StepItem>* items;
  std::optional<std::string> signature;  // the branch condition this list adds for the blocks inside
  std::size_t next = 0;
  bool entered = false;
  detail::RecentNames preceding;  // named steps met so far in this list, upper-case
};

void append_step_names(std::vector<std::string>& out, const std::vector<StepItem>& items) {
  for (const auto& step : iter_execution_steps(items)) {
    if (step && !step->name.empty()) out.push_back(step->name);
  }
}

}  // namespace

FeasibilityReport compute_feasible_paths(const Job& job, const FeasibilityOptions& options) {
  if (options.max_combinations == 0) throw std::invalid_argument("max_combinations must be at least 1");
  FeasibilityReport report;

  detail::RecentNames job_steps;
  for (const auto& step : iter_execution_steps(job.steps)) {
    if (step && !step->name.empty()) job_steps.add(text::upper_ascii(step->name));
  }
  static constexpr bool ABENDS_TOO[] = {false, true};
  const std::span<const bool> abend_values(ABENDS_TOO, options.include_abends ? 2 : 1);

  // Enclosing branch signatures, counted: a branch adds its own for the blocks inside it.
  std::unordered_map<std::string, int> enclosing;
  std::vector<Frame> frames;
  frames.emplace_back(&job.steps, std::nullopt);
  while (!frames.empty()) {
    Frame& frame = frames.back();
    if (!frame.entered) {
      frame.entered = true;
      if (frame.signature) ++enclosing[*frame.signature];
    }
    if (frame.next == frame.items->size()) {
      if (frame.signature) {
        if (const auto it = enclosing.find(*frame.signature); --it->second == 0) enclosing.erase(it);
      }
      frames.pop_back();
      continue;
    }
    const StepItem& item = (*frame.items)[frame.next++];
    if (const auto* step = std::get_if<std::shared_ptr<Step>>(&item)) {
      if (*step && !(*step)->name.empty()) frame.preceding.add(text::upper_ascii((*step)->name));
      continue;
    }
    const auto& block = std::get<std::shared_ptr<ConditionalBlock>>(item);
    if (!block) continue;
    if (const auto& ast = block->condition_ast) {
      const detail::RecentNames& predecessors = frame.preceding.empty() ? job_steps : frame.preceding;
      const auto window = detail::step_window(predecessors, detail::collect_referenced_steps(*ast));
      const detail::DomainOutcome outcome = detail::evaluate_over_domain(
          *ast, window, options.rc_domain, abend_values, options.max_combinations);
      if (!outcome.complete) {
        report.undecided_conditions.emplace_back(block->line_number, block->condition);
      } else if (outcome.ever_true || outcome.ever_false) {
        if (!outcome.ever_true) {
          append_step_names(report.unreachable_steps, block->then_steps);
          report.contradictory_conditions.emplace_back(block->condition, NEVER_TRUE_OVER_RC_DOMAIN);
        }
        if (!outcome.ever_false && !block->else_steps.empty()) {
          append_step_names(report.always_skipped, block->else_steps);
        }
      }
      if (enclosing.contains(block->condition)) {
        report.duplicate_if_branches.emplace_back(block->line_number, block->condition);
      }
    }
    // `frame` may move once frames grow. The THEN branch goes on top, so it is walked first.
    frames.emplace_back(&block->else_steps, "NOT(" + block->condition + ")");
    frames.emplace_back(&block->then_steps, block->condition);
  }
  return report;
}

}  // namespace corvane
