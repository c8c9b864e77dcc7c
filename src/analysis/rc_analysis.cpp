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
    case ConditionKind::ABEND_CODE: return &static_cast<const AbendCodeCondition&>(node).step_name;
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

// As advance, each digit with a base of its own.
bool advance(std::vector<std::size_t>& digits, const std::vector<std::size_t>& bases) noexcept {
  for (std::size_t i = digits.size(); i > 0; --i) {
    if (++digits[i - 1] < bases[i - 1]) return true;
    digits[i - 1] = 0;
  }
  return false;
}

void record(DomainOutcome& out, Tri answer) noexcept {
  if (answer == Tri::TRUE_) out.ever_true = true;
  if (answer == Tri::FALSE_) out.ever_false = true;
}

// How each step of `window` may end, return code aside: normally, and for an
// abend flag true, abended with each code the condition's ABENDCC tests
// compare that step with (those without a step name compare every step), and
// with a code none of them names. An abend whose code nothing reads is one
// outcome, as it always was.
std::vector<std::vector<StepResult>> abend_outcomes(const ConditionNode& ast, const std::vector<std::string>& window,
                                                    std::span<const bool> abend_values) {
  std::vector<std::pair<std::optional<std::string>, std::string>> tests;  // (upper-case step, upper-case code)
  for_each_node(ast, [&tests](const ConditionNode& node) {
    if (node.kind() != ConditionKind::ABEND_CODE) return;
    const auto& n = static_cast<const AbendCodeCondition&>(node);
    tests.emplace_back(named_step(n), text::upper_ascii(n.code));
  });
  std::string other = "?";  // no code that any test names
  while (std::any_of(tests.begin(), tests.end(), [&other](const auto& t) { return t.second == other; })) other += '?';
  std::vector<std::vector<StepResult>> outcomes(window.size());
  for (std::size_t i = 0; i < window.size(); ++i) {
    for (const bool abended : abend_values) {
      if (!abended) {
        outcomes[i].push_back(StepResult{});
        continue;
      }
      outcomes[i].push_back(StepResult{.abended = true, .abend_code = other});
      if (tests.empty()) continue;
      std::vector<std::string> codes;
      for (const auto& [step, code] : tests) {
        if ((!step || *step == window[i]) && std::find(codes.begin(), codes.end(), code) == codes.end()) {
          codes.push_back(code);
        }
      }
      for (std::string& code : codes) outcomes[i].push_back(StepResult{.abended = true, .abend_code = std::move(code)});
    }
  }
  return outcomes;
}

}  // namespace

DomainOutcome evaluate_over_domain_literally(const ConditionNode& ast, const std::vector<std::string>& window,
                                             std::span<const int> rc_domain, std::span<const bool> abend_values,
                                             std::uint64_t budget, std::uint64_t* work) {
  DomainOutcome out;
  std::uint64_t tried = 0;
  const std::size_t n = window.size();
  // A combination's work: its results set, and the tree walked.
  const std::uint64_t work_each = n + 1;
  const std::uint64_t work_limit = work ? *work : UINT64_MAX;
  const auto done = [&]() {
    if (work) *work = (tried + 1) * work_each;
    return out;
  };
  if (n > 0 && (rc_domain.empty() || abend_values.empty())) return done();
  StepResults results;
  results.reserve(n);
  for (const auto& name : window) results.set(name, StepResult{});
  const std::vector<std::vector<StepResult>> endings = abend_outcomes(ast, window, abend_values);
  std::vector<std::size_t> ending_counts(n);
  for (std::size_t i = 0; i < n; ++i) ending_counts[i] = endings[i].size();
  std::vector<std::size_t> rc(n, 0);
  std::vector<std::size_t> abend(n, 0);
  for (;;) {
    auto entry = results.begin();
    for (std::size_t i = 0; i < n; ++i, ++entry) {
      entry->second = endings[i][abend[i]];
      entry->second.return_code = rc_domain[rc[i]];
    }
    record(out, ast.evaluate(results));
    if (out.ever_true && out.ever_false) return done();
    if (!advance(abend, ending_counts) && !advance(rc, rc_domain.size())) return done();
    if (++tried >= budget || (tried + 1) * work_each > work_limit) {
      out.complete = false;
      return done();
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
  ABEND_CODE_VAR,  // an abend-flag variable compared with the code numbered `value`
  RC_MAX,     // the highest return code of the window compared with `value`
  ABEND_ANY,  // whether any window step abended
  TABLE,      // a subtree that reads one variable: its answer for each value
  LOAD,       // a subtree that reads only lane variables: its answer in each lane
  NOT,
  AND,
  OR,
};

// One node of a tree in postorder; which fields count depends on the kind.
struct Op {
  OpKind kind = OpKind::CONST;
  Tri constant = Tri::UNKNOWN;
  Cmp cmp = Cmp::EQ;
  int value = 0;
  int step = -1;   // window index, while compiling
  int var = -1;    // RC_VAR, ABEND_VAR, TABLE
  int index = -1;  // TABLE: into the tables; LOAD: into the fixed masks
  const std::string* code = nullptr;  // ABEND_CODE_VAR, while compiling: the code compared with
};

constexpr bool is_leaf(OpKind kind) noexcept {
  return kind != OpKind::NOT && kind != OpKind::AND && kind != OpKind::OR;
}

// Where each subtree of a postorder program begins and which op holds it.
struct Shape {
  std::vector<int> start;
  std::vector<int> parent;
};

Shape shape_of(const std::vector<Op>& prog) {
  Shape shape{std::vector<int>(prog.size()), std::vector<int>(prog.size(), -1)};
  std::vector<int> open;
  for (std::size_t i = 0; i < prog.size(); ++i) {
    const int self = static_cast<int>(i);
    if (is_leaf(prog[i].kind)) {
      shape.start[i] = self;
      open.push_back(self);
      continue;
    }
    if (prog[i].kind != OpKind::NOT) {
      shape.parent[static_cast<std::size_t>(open.back())] = self;
      open.pop_back();
    }
    const auto child = static_cast<std::size_t>(open.back());
    shape.parent[child] = self;
    shape.start[i] = shape.start[child];
    open.back() = self;
  }
  return shape;
}

// Most answers a postorder program holds at once while it runs.
std::size_t stack_depth(const std::vector<Op>& prog) {
  std::size_t depth = 0;
  std::size_t most = 0;
  for (const Op& op : prog) {
    if (is_leaf(op.kind)) {
      most = std::max(most, ++depth);
    } else if (op.kind != OpKind::NOT) {
      --depth;
    }
  }
  return most;
}

// `prog` with each largest subtree whose ops all satisfy `foldable` replaced
// by the single op that `make(root, start)` gives for it.
template <typename Make>
std::vector<Op> fold(const std::vector<Op>& prog, const std::vector<char>& foldable, Make make) {
  const Shape shape = shape_of(prog);
  std::vector<Op> out;
  for (std::size_t i = 0; i < prog.size(); ++i) {
    if (!foldable[i]) {
      out.push_back(prog[i]);
    } else if (const int parent = shape.parent[i]; parent < 0 || !foldable[static_cast<std::size_t>(parent)]) {
      out.push_back(make(i, static_cast<std::size_t>(shape.start[i])));
    }
  }
  return out;
}

struct Variable {
  bool is_rc = true;
  std::vector<int> values;  // representative return codes, or abend flags as 0/1
};

constexpr std::size_t WORD_BITS = 64;
constexpr std::size_t MAX_WORDS = MAX_LANES / WORD_BITS;
// Slots of the evaluation stack times words per slot stay within this.
constexpr std::size_t STACK_WORDS = 1 << 14;
constexpr std::uint64_t ALL_LANES = ~std::uint64_t{0};

// Tries a compiled condition over the combinations of its variables:
// compile(), then run().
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
          case ConditionKind::ABEND_CODE: {
            // Without a step name the test reads the most recent abend, which
            // depends on the order the steps ran in: tried literally.
            const auto& abend = static_cast<const AbendCodeCondition&>(*node);
            const std::optional<int> step = find(abend);
            if (!step) return false;
            const std::optional<Cmp> cmp = comparison_of(abend.operator_);
            if (*step < 0 || (cmp != Cmp::EQ && cmp != Cmp::NE)) break;  // no answer
            op.kind = OpKind::ABEND_CODE_VAR;
            op.cmp = *cmp;
            op.step = *step;
            op.code = &abend.code;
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
      ops_.push_back(op);
    }
    make_variables();
    return true;
  }

  // The work run() may do, and what it did.
  void limit_work(std::uint64_t limit) noexcept { work_limit_ = limit; }
  std::uint64_t work() const noexcept { return work_; }

  DomainOutcome run() {
    if (window_size_ > 0 && (rc_domain_.empty() || abend_values_.empty())) return {};
    fold_single_variables();
    choose_lanes();
    fold_lane_subtrees();
    prepare_sets();
    std::vector<int> chosen(outer_, 0);  // class index of each outer variable
    std::size_t level = 0;               // outer variables 0..level-1 are chosen
    for (;;) {
      const AnswerSet possible = possible_answers(chosen, level);
      if ((possible & ~(seen_ | A_UNKNOWN)) == 0) {
        // Nothing new below this node. A skipped branch holds at least one
        // combination and counts as one, so the count never passes the
        // number of combinations, and the branches skipped are bounded too.
        if (!spend(1, prog_.size() + 1)) return out_;
      } else if (level < outer_) {
        chosen[level++] = 0;
        continue;
      } else {
        if (!spend(lanes_, (prog_.size() + 1) * words_)) return out_;
        record_lanes(evaluate(prog_, 0, prog_.size(), chosen));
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
  // An answer on the evaluation stack: one for every lane, or one per lane in
  // the stack's slot at the same height (true lanes, false lanes).
  struct Entry {
    bool per_lane;
    Tri answer;
  };

  struct Chosen {
    int max = INT_MIN;         // highest chosen return code
    bool any_abend = false;    // some chosen abend flag is true
    std::size_t rc_count = 0;  // return-code variables chosen
    std::size_t abend_count = 0;
  };

  // Counts `combinations` against the budget and `work` (operations of the
  // program walked) against the work allowed; false, and the outcome marked
  // incomplete, when either would be exceeded.
  bool spend(std::uint64_t combinations, std::uint64_t work) {
    if (combinations > budget_ - tried_ || work > work_limit_ - work_) {
      out_.complete = false;
      return false;
    }
    tried_ += combinations;
    work_ += work;
    return true;
  }

  // Finds the variables, orders them by first use and picks their values.
  void make_variables() {
    std::vector<char> rc_named(window_size_, 0);
    std::vector<char> abend_named(window_size_, 0);
    std::vector<std::vector<int>> constants(window_size_);
    std::vector<std::vector<std::string>> codes(window_size_);  // upper-case, each once
    bool uses_max = false;
    bool uses_any = false;
    std::vector<int> max_constants;
    for (const Op& op : ops_) {
      if (op.kind == OpKind::RC_VAR) {
        rc_named[static_cast<std::size_t>(op.step)] = 1;
        constants[static_cast<std::size_t>(op.step)].push_back(op.value);
      } else if (op.kind == OpKind::ABEND_VAR) {
        abend_named[static_cast<std::size_t>(op.step)] = 1;
      } else if (op.kind == OpKind::ABEND_CODE_VAR) {
        abend_named[static_cast<std::size_t>(op.step)] = 1;
        auto& step_codes = codes[static_cast<std::size_t>(op.step)];
        std::string code = text::upper_ascii(*op.code);
        if (std::find(step_codes.begin(), step_codes.end(), code) == step_codes.end()) {
          step_codes.push_back(std::move(code));
        }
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
    bool anonymous_rc_added = false;
    bool anonymous_abend_added = false;
    const auto add_rc = [&](std::vector<int> cuts) {
      cuts.insert(cuts.end(), max_constants.begin(), max_constants.end());
      vars_.push_back({true, representatives(std::move(cuts))});
      return static_cast<int>(vars_.size() - 1);
    };
    // An abend flag is 0 or 1; where the condition compares the step's
    // abend code, 1 is an abend with a code it does not name and 2, 3 ...
    // one with each code it does.
    const bool abends = std::find(abend_flags.begin(), abend_flags.end(), 1) != abend_flags.end();
    const auto add_abend = [&](std::size_t code_count) {
      std::vector<int> values = abend_flags;
      for (std::size_t k = 0; abends && k < code_count; ++k) values.push_back(2 + static_cast<int>(k));
      vars_.push_back({false, std::move(values)});
      return static_cast<int>(vars_.size() - 1);
    };
    for (Op& op : ops_) {
      const auto s = static_cast<std::size_t>(op.step);
      if (op.kind == OpKind::RC_VAR) {
        if (rc_var_of[s] < 0) rc_var_of[s] = add_rc(constants[s]);
        op.var = rc_var_of[s];
      } else if (op.kind == OpKind::ABEND_VAR || op.kind == OpKind::ABEND_CODE_VAR) {
        if (abend_var_of[s] < 0) abend_var_of[s] = add_abend(codes[s].size());
        op.var = abend_var_of[s];
        if (op.kind == OpKind::ABEND_CODE_VAR) {
          // Without abends no value stands for the code, and -1 equals none.
          const auto at = std::find(codes[s].begin(), codes[s].end(), text::upper_ascii(*op.code));
          op.value = abends ? 2 + static_cast<int>(at - codes[s].begin()) : -1;
          op.code = nullptr;
        }
      } else if (op.kind == OpKind::RC_MAX && anonymous_rc && !anonymous_rc_added) {
        anonymous_rc_added = true;
        add_rc({});
      } else if (op.kind == OpKind::ABEND_ANY && anonymous_abend && !anonymous_abend_added) {
        anonymous_abend_added = true;
        add_abend(0);
      }
    }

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
    for (std::size_t v = 0; v < vars_.size(); ++v) (vars_[v].is_rc ? rc_vars_ : abend_vars_).push_back(v);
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

  int value_of(std::size_t var, int cls) const { return vars_[var].values[static_cast<std::size_t>(cls)]; }

  static bool answer(const Op& op, int value) noexcept {
    return op.kind == OpKind::ABEND_VAR || op.kind == OpKind::ABEND_ANY ? value != 0
                                                                        : compare(op.cmp, value, op.value);
  }

  // The answer of ops_[start..root] with each variable at the class `classes` gives.
  Tri evaluate_one(std::size_t start, std::size_t root, const std::vector<int>& classes) const {
    std::vector<Tri> stack;
    for (std::size_t i = start; i <= root; ++i) {
      const Op& op = ops_[i];
      switch (op.kind) {
        case OpKind::RC_VAR:
        case OpKind::ABEND_VAR:
        case OpKind::ABEND_CODE_VAR: {
          const auto v = static_cast<std::size_t>(op.var);
          stack.push_back(answer(op, value_of(v, classes[v])) ? Tri::TRUE_ : Tri::FALSE_);
          break;
        }
        case OpKind::RC_MAX: {
          int max = INT_MIN;
          for (const std::size_t v : rc_vars_) max = std::max(max, value_of(v, classes[v]));
          stack.push_back(answer(op, max) ? Tri::TRUE_ : Tri::FALSE_);
          break;
        }
        case OpKind::ABEND_ANY: {
          bool any = false;
          for (const std::size_t v : abend_vars_) any = any || value_of(v, classes[v]) != 0;
          stack.push_back(any ? Tri::TRUE_ : Tri::FALSE_);
          break;
        }
        case OpKind::NOT: stack.back() = tri_not(stack.back()); break;
        case OpKind::AND:
        case OpKind::OR: {
          const Tri right = stack.back();
          stack.pop_back();
          stack.back() = op.kind == OpKind::AND ? tri_and(stack.back(), right) : tri_or(stack.back(), right);
          break;
        }
        default: stack.push_back(op.constant); break;
      }
    }
    return stack.back();
  }

  // Replaces each largest subtree that reads at most one variable by a table
  // of its answers: what the search then sees of it is exact, however the
  // subtree tests its variable.
  void fold_single_variables() {
    constexpr int NONE = -1;
    constexpr int SEVERAL = -2;
    const auto merge = [](int a, int b) {
      if (a == SEVERAL || b == SEVERAL) return SEVERAL;
      if (a == NONE) return b;
      if (b == NONE) return a;
      return a == b ? a : SEVERAL;
    };
    const int only_rc = rc_vars_.size() == 1 ? static_cast<int>(rc_vars_[0]) : SEVERAL;
    const int only_abend = abend_vars_.size() == 1 ? static_cast<int>(abend_vars_[0]) : SEVERAL;
    std::vector<int> reads(ops_.size(), NONE);
    std::vector<int> open;
    for (std::size_t i = 0; i < ops_.size(); ++i) {
      const Op& op = ops_[i];
      switch (op.kind) {
        case OpKind::RC_VAR:
        case OpKind::ABEND_VAR:
        case OpKind::ABEND_CODE_VAR: reads[i] = op.var; break;
        case OpKind::RC_MAX: reads[i] = only_rc; break;
        case OpKind::ABEND_ANY: reads[i] = only_abend; break;
        case OpKind::NOT: reads[i] = open.back(); open.pop_back(); break;
        case OpKind::AND:
        case OpKind::OR: {
          const int right = open.back();
          open.pop_back();
          reads[i] = merge(open.back(), right);
          open.pop_back();
          break;
        }
        default: break;
      }
      open.push_back(reads[i]);
    }
    std::vector<char> foldable(ops_.size());
    for (std::size_t i = 0; i < ops_.size(); ++i) foldable[i] = reads[i] != SEVERAL;
    std::vector<int> classes(vars_.size(), 0);
    prog_ = fold(ops_, foldable, [&](std::size_t root, std::size_t start) {
      Op op;
      if (reads[root] == NONE) {
        op.constant = evaluate_one(start, root, classes);
        return op;
      }
      op.kind = OpKind::TABLE;
      op.var = reads[root];
      op.index = static_cast<int>(tables_.size());
      const auto v = static_cast<std::size_t>(op.var);
      std::vector<Tri> table;
      AnswerSet all = 0;
      for (std::size_t cls = 0; cls < vars_[v].values.size(); ++cls) {
        classes[v] = static_cast<int>(cls);
        table.push_back(evaluate_one(start, root, classes));
        all |= set_of(table.back());
      }
      classes[v] = 0;
      tables_.push_back(std::move(table));
      table_sets_.push_back(all);
      return op;
    });
  }

  bool is_lane(std::size_t var) const noexcept { return var >= outer_; }

  // Chooses the lane variables, which are tried together in one evaluation.
  void choose_lanes() {
    const std::size_t slots = std::max<std::size_t>(stack_depth(prog_), 1);
    const std::size_t words = std::clamp<std::size_t>(STACK_WORDS / slots, 1, MAX_WORDS);
    const std::size_t max_lanes = std::min(words * WORD_BITS, lane_limit_);
    outer_ = vars_.size();
    lanes_ = 1;
    while (outer_ > 0 && lanes_ * vars_[outer_ - 1].values.size() <= max_lanes) {
      lanes_ *= vars_[outer_ - 1].values.size();
      --outer_;
    }
    words_ = (lanes_ + WORD_BITS - 1) / WORD_BITS;
    last_word_mask_ = lanes_ % WORD_BITS == 0 ? ALL_LANES : (std::uint64_t{1} << (lanes_ % WORD_BITS)) - 1;

    // The class of each lane variable in each lane, the last variable fastest.
    // A variable of one value has class 0 everywhere and keeps no list: a
    // condition may name thousands of such steps.
    lane_class_.assign(vars_.size(), {});
    std::size_t stride = 1;
    for (std::size_t v = vars_.size(); v > outer_; --v) {
      const std::size_t size = vars_[v - 1].values.size();
      if (size == 1) continue;
      auto& classes = lane_class_[v - 1];
      classes.resize(lanes_);
      for (std::size_t lane = 0; lane < lanes_; ++lane) classes[lane] = static_cast<int>((lane / stride) % size);
      stride *= size;
    }
    lane_max_.assign(lanes_, INT_MIN);
    lane_any_.assign(words_, 0);
    int everywhere_max = INT_MIN;
    bool everywhere_abend = false;
    for (std::size_t v = outer_; v < vars_.size(); ++v) {
      const bool is_rc = vars_[v].is_rc;
      ++(is_rc ? lane_rc_vars_ : lane_abend_vars_);
      if (lane_class_[v].empty()) {
        const int value = vars_[v].values[0];
        everywhere_max = is_rc ? std::max(everywhere_max, value) : everywhere_max;
        everywhere_abend = everywhere_abend || (!is_rc && value != 0);
        continue;
      }
      for (std::size_t lane = 0; lane < lanes_; ++lane) {
        const int value = value_of(v, lane_class_[v][lane]);
        if (is_rc) {
          lane_max_[lane] = std::max(lane_max_[lane], value);
        } else if (value) {
          set_lane(lane_any_.data(), lane);
        }
      }
    }
    for (int& max : lane_max_) max = std::max(max, everywhere_max);
    if (everywhere_abend) std::fill(lane_any_.begin(), lane_any_.end(), ALL_LANES);
    stack_true_.assign(slots * words_, 0);
    stack_false_.assign(slots * words_, 0);
  }

  // Replaces each largest subtree that reads no outer variable by its answer
  // in each lane, computed once, so that each evaluation does only the rest.
  void fold_lane_subtrees() {
    const bool outer_rc = lane_rc_vars_ < rc_vars_.size();
    const bool outer_abend = lane_abend_vars_ < abend_vars_.size();
    std::vector<char> foldable(prog_.size());
    std::vector<char> open;
    for (std::size_t i = 0; i < prog_.size(); ++i) {
      const Op& op = prog_[i];
      bool reads_outer = false;
      switch (op.kind) {
        case OpKind::TABLE: reads_outer = !is_lane(static_cast<std::size_t>(op.var)); break;
        case OpKind::RC_MAX: reads_outer = outer_rc; break;
        case OpKind::ABEND_ANY: reads_outer = outer_abend; break;
        case OpKind::NOT: reads_outer = open.back(); open.pop_back(); break;
        case OpKind::AND:
        case OpKind::OR:
          reads_outer = open.back();
          open.pop_back();
          reads_outer = reads_outer || open.back();
          open.pop_back();
          break;
        default: break;
      }
      open.push_back(reads_outer);
      foldable[i] = !reads_outer;
    }
    const std::vector<int> no_choice(outer_, 0);
    const std::vector<Op> prog = prog_;
    prog_ = fold(prog, foldable, [&](std::size_t root, std::size_t start) {
      const Entry e = evaluate(prog, start, root + 1, no_choice);
      Op op;
      if (!e.per_lane) {
        op.constant = e.answer;
        return op;
      }
      op.kind = OpKind::LOAD;
      op.index = static_cast<int>(fixed_.size());
      std::vector<std::uint64_t> masks(stack_true_.begin(), stack_true_.begin() + static_cast<std::ptrdiff_t>(words_));
      masks.insert(masks.end(), stack_false_.begin(), stack_false_.begin() + static_cast<std::ptrdiff_t>(words_));
      AnswerSet s = 0;
      for (std::size_t k = 0; k < words_; ++k) {
        const std::uint64_t valid = k + 1 == words_ ? last_word_mask_ : ALL_LANES;
        if (masks[k] & valid) s |= A_TRUE;
        if (masks[words_ + k] & valid) s |= A_FALSE;
        if (~(masks[k] | masks[words_ + k]) & valid) s |= A_UNKNOWN;
      }
      fixed_.push_back(std::move(masks));
      fixed_sets_.push_back(s);
      return op;
    });
  }

  // What the highest return code can give from each domain value upwards.
  void prepare_sets() {
    sorted_domain_.assign(rc_domain_.begin(), rc_domain_.end());
    std::sort(sorted_domain_.begin(), sorted_domain_.end());
    sorted_domain_.erase(std::unique(sorted_domain_.begin(), sorted_domain_.end()), sorted_domain_.end());
    for (const bool b : abend_values_) abend_set_ |= set_of(b);
    from_value_.assign(prog_.size(), {});
    for (std::size_t i = 0; i < prog_.size(); ++i) {
      if (prog_[i].kind != OpKind::RC_MAX) continue;
      auto& suffix = from_value_[i];
      suffix.assign(sorted_domain_.size() + 1, 0);
      for (std::size_t k = sorted_domain_.size(); k > 0; --k) {
        suffix[k - 1] = static_cast<AnswerSet>(suffix[k] | set_of(answer(prog_[i], sorted_domain_[k - 1])));
      }
    }
  }

  Chosen summarise(const std::vector<int>& chosen, std::size_t level) const {
    Chosen c;
    for (std::size_t v = 0; v < level; ++v) {
      const int value = value_of(v, chosen[v]);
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
    for (std::size_t i = 0; i < prog_.size(); ++i) {
      const Op& op = prog_[i];
      switch (op.kind) {
        case OpKind::TABLE: {
          const auto v = static_cast<std::size_t>(op.var);
          const auto& table = tables_[static_cast<std::size_t>(op.index)];
          sets_.push_back(v < level ? set_of(table[static_cast<std::size_t>(chosen[v])])
                                    : table_sets_[static_cast<std::size_t>(op.index)]);
          break;
        }
        case OpKind::LOAD: sets_.push_back(fixed_sets_[static_cast<std::size_t>(op.index)]); break;
        case OpKind::RC_MAX:
          if (c.rc_count == rc_vars_.size()) {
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
            sets_.push_back(c.abend_count == abend_vars_.size() ? A_FALSE : abend_set_);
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
        default: sets_.push_back(set_of(op.constant)); break;
      }
    }
    return sets_.back();
  }

  std::uint64_t* lanes_true(std::size_t slot) { return &stack_true_[slot * words_]; }
  std::uint64_t* lanes_false(std::size_t slot) { return &stack_false_[slot * words_]; }

  static void set_lane(std::uint64_t* words, std::size_t lane) {
    words[lane / WORD_BITS] |= std::uint64_t{1} << (lane % WORD_BITS);
  }

  // Combines the per-lane answers in `slot` with one answer for all lanes.
  void combine_with(std::size_t slot, Tri all, bool is_and) {
    std::uint64_t* t = lanes_true(slot);
    std::uint64_t* f = lanes_false(slot);
    const Tri absorbing = is_and ? Tri::FALSE_ : Tri::TRUE_;
    if (all == absorbing) {
      std::fill(is_and ? t : f, (is_and ? t : f) + words_, 0);
      std::fill(is_and ? f : t, (is_and ? f : t) + words_, ALL_LANES);
    } else if (all == Tri::UNKNOWN) {
      // AND: true lanes lose their answer; OR: false lanes do.
      std::fill(is_and ? t : f, (is_and ? t : f) + words_, 0);
    }
  }

  // Runs prog[begin..end) over the lanes with the outer variables at
  // `chosen`; the answer stays in slot 0 when it differs between lanes.
  Entry evaluate(const std::vector<Op>& prog, std::size_t begin, std::size_t end, const std::vector<int>& chosen) {
    const Chosen c = summarise(chosen, outer_);
    entries_.clear();
    for (std::size_t i = begin; i < end; ++i) {
      const Op& op = prog[i];
      const std::size_t slot = entries_.size();
      switch (op.kind) {
        case OpKind::TABLE: {
          const auto v = static_cast<std::size_t>(op.var);
          const auto& table = tables_[static_cast<std::size_t>(op.index)];
          if (!is_lane(v)) {
            entries_.push_back({false, table[static_cast<std::size_t>(chosen[v])]});
            break;
          }
          std::uint64_t* t = lanes_true(slot);
          std::uint64_t* f = lanes_false(slot);
          std::fill(t, t + words_, 0);
          std::fill(f, f + words_, 0);
          for (std::size_t lane = 0; lane < lanes_; ++lane) {
            const Tri a = table[lane_class_[v].empty() ? 0 : static_cast<std::size_t>(lane_class_[v][lane])];
            if (a == Tri::TRUE_) set_lane(t, lane);
            if (a == Tri::FALSE_) set_lane(f, lane);
          }
          entries_.push_back({true, Tri::UNKNOWN});
          break;
        }
        case OpKind::LOAD: {
          const auto& masks = fixed_[static_cast<std::size_t>(op.index)];
          std::copy_n(masks.data(), words_, lanes_true(slot));
          std::copy_n(masks.data() + words_, words_, lanes_false(slot));
          entries_.push_back({true, Tri::UNKNOWN});
          break;
        }
        case OpKind::RC_MAX: {
          if (lane_rc_vars_ == 0) {
            entries_.push_back({false, answer(op, c.max) ? Tri::TRUE_ : Tri::FALSE_});
            break;
          }
          std::uint64_t* t = lanes_true(slot);
          std::uint64_t* f = lanes_false(slot);
          std::fill(t, t + words_, 0);
          for (std::size_t lane = 0; lane < lanes_; ++lane) {
            if (answer(op, std::max(c.max, lane_max_[lane]))) set_lane(t, lane);
          }
          for (std::size_t k = 0; k < words_; ++k) f[k] = ~t[k];
          entries_.push_back({true, Tri::UNKNOWN});
          break;
        }
        case OpKind::ABEND_ANY:
          if (c.any_abend || lane_abend_vars_ == 0) {
            entries_.push_back({false, c.any_abend ? Tri::TRUE_ : Tri::FALSE_});
            break;
          }
          std::copy_n(lane_any_.data(), words_, lanes_true(slot));
          for (std::size_t k = 0; k < words_; ++k) lanes_false(slot)[k] = ~lane_any_[k];
          entries_.push_back({true, Tri::UNKNOWN});
          break;
        case OpKind::NOT: {
          Entry& e = entries_.back();
          if (e.per_lane) {
            std::swap_ranges(lanes_true(slot - 1), lanes_true(slot - 1) + words_, lanes_false(slot - 1));
          } else {
            e.answer = tri_not(e.answer);
          }
          break;
        }
        case OpKind::AND:
        case OpKind::OR: {
          const bool is_and = op.kind == OpKind::AND;
          const Entry b = entries_.back();
          entries_.pop_back();
          Entry& a = entries_.back();
          const std::size_t a_slot = slot - 2;
          if (!a.per_lane && !b.per_lane) {
            a.answer = is_and ? tri_and(a.answer, b.answer) : tri_or(a.answer, b.answer);
          } else if (a.per_lane && b.per_lane) {
            std::uint64_t* at = lanes_true(a_slot);
            std::uint64_t* af = lanes_false(a_slot);
            const std::uint64_t* bt = lanes_true(a_slot + 1);
            const std::uint64_t* bf = lanes_false(a_slot + 1);
            if (is_and) {
              for (std::size_t k = 0; k < words_; ++k) {
                at[k] &= bt[k];
                af[k] |= bf[k];
              }
            } else {
              for (std::size_t k = 0; k < words_; ++k) {
                at[k] |= bt[k];
                af[k] &= bf[k];
              }
            }
          } else if (a.per_lane) {
            combine_with(a_slot, b.answer, is_and);
          } else {
            // Both operators are symmetric: take b's lanes and combine a's answer in.
            std::copy_n(lanes_true(a_slot + 1), words_, lanes_true(a_slot));
            std::copy_n(lanes_false(a_slot + 1), words_, lanes_false(a_slot));
            const Tri all = a.answer;
            a = {true, Tri::UNKNOWN};
            combine_with(a_slot, all, is_and);
          }
          break;
        }
        default: entries_.push_back({false, op.constant}); break;
      }
    }
    return entries_.back();
  }

  void record_lanes(const Entry& root) {
    if (!root.per_lane) {
      record(out_, root.answer);
    } else {
      for (std::size_t k = 0; k < words_; ++k) {
        const std::uint64_t valid = k + 1 == words_ ? last_word_mask_ : ALL_LANES;
        if (stack_true_[k] & valid) out_.ever_true = true;
        if (stack_false_[k] & valid) out_.ever_false = true;
      }
    }
    seen_ = static_cast<AnswerSet>((out_.ever_true ? A_TRUE : 0) | (out_.ever_false ? A_FALSE : 0));
  }

  std::span<const int> rc_domain_;
  std::span<const bool> abend_values_;
  std::uint64_t budget_;
  std::size_t lane_limit_;
  std::size_t window_size_ = 0;

  std::vector<Op> ops_;   // the tree in postorder
  std::vector<Op> prog_;  // the same with subtrees folded
  std::vector<Variable> vars_;
  std::vector<std::size_t> rc_vars_;     // indices of the return-code variables
  std::vector<std::size_t> abend_vars_;  // indices of the abend-flag variables
  std::vector<std::vector<Tri>> tables_;
  std::vector<AnswerSet> table_sets_;

  std::size_t outer_ = 0;  // variables 0..outer_-1 are searched; the rest share the lanes
  std::size_t lanes_ = 1;
  std::size_t words_ = 1;
  std::uint64_t last_word_mask_ = ALL_LANES;
  std::size_t lane_rc_vars_ = 0;
  std::size_t lane_abend_vars_ = 0;
  std::vector<std::vector<int>> lane_class_;
  std::vector<int> lane_max_;               // highest return code of the lane variables, per lane
  std::vector<std::uint64_t> lane_any_;     // lanes where a lane variable's abend flag is true
  std::vector<std::vector<std::uint64_t>> fixed_;  // true words then false words
  std::vector<AnswerSet> fixed_sets_;
  std::vector<std::uint64_t> stack_true_;
  std::vector<std::uint64_t> stack_false_;
  std::vector<Entry> entries_;

  std::vector<int> sorted_domain_;
  AnswerSet abend_set_ = 0;
  std::vector<std::vector<AnswerSet>> from_value_;
  std::vector<AnswerSet> sets_;

  DomainOutcome out_;
  AnswerSet seen_ = 0;
  std::uint64_t tried_ = 0;
  std::uint64_t work_ = 0;
  std::uint64_t work_limit_ = UINT64_MAX;
};

}  // namespace

DomainOutcome evaluate_over_domain(const ConditionNode& ast, const std::vector<std::string>& window,
                                   std::span<const int> rc_domain, std::span<const bool> abend_values,
                                   std::uint64_t budget, std::size_t lane_limit, std::uint64_t* work) {
  Enumeration enumeration(rc_domain, abend_values, budget, lane_limit);
  if (!enumeration.compile(ast, window)) {
    return evaluate_over_domain_literally(ast, window, rc_domain, abend_values, budget, work);
  }
  if (work) enumeration.limit_work(*work);
  DomainOutcome out = enumeration.run();
  if (work) *work = enumeration.work();
  return out;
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
  Frame(const std::vector<StepItem>* items, std::optional<std::string> signature, std::size_t parent)
      : items(items), signature(std::move(signature)), parent(parent) {}

  const std::vector<StepItem>* items;
  std::optional<std::string> signature;  // the branch condition this list adds for the blocks inside
  std::size_t parent;                    // the frame holding the block of this branch
  std::size_t next = 0;
  bool entered = false;
  detail::RecentNames preceding;  // named steps met so far in this list, upper-case
  // Every step walked so far in this list, the branches of its finished blocks
  // included: what may have run since the branch's own test.
  bool any_ran = false;
  std::vector<std::string> ran;  // their names, upper-case
};

// True when `ast` reads something that any step may change: an RC, ABEND or
// RUN test without a step name, or a node of the caller's own.
bool observes_every_step(const ConditionNode& ast) {
  bool every = false;
  for_each_node(ast, [&every](const ConditionNode& node) {
    switch (node.kind()) {
      case ConditionKind::RETURN_CODE:
        every = every || !static_cast<const ReturnCodeCondition&>(node).step_name.value_or("").size();
        break;
      case ConditionKind::ABEND:
        every = every || !static_cast<const AbendCondition&>(node).step_name.value_or("").size();
        break;
      case ConditionKind::ABEND_CODE:
        every = every || !static_cast<const AbendCodeCondition&>(node).step_name.value_or("").size();
        break;
      case ConditionKind::RUN:
        every = every || !static_cast<const RunCondition&>(node).step_name.value_or("").size();
        break;
      case ConditionKind::OTHER: every = true; break;
      default: break;
    }
  });
  return every;
}

// True when a step named `ran` (upper-case) gives the result that `referenced`
// (a step name of a condition, "STEP" or "STEP.PROCSTEP") reads.
bool gives_result_of(std::string_view ran, std::string_view referenced) noexcept {
  return referenced == ran || (referenced.size() > ran.size() && referenced.starts_with(ran) &&
                               referenced[ran.size()] == '.');
}

// True when the block's condition repeats the condition of an enclosing
// branch (`frames` from the root to the list holding the block) and nothing
// it observes can have changed since that test: no step ran in between, or
// none that gives a result the condition reads.
bool repeats_enclosing_test(const std::vector<Frame>& frames, const ConditionalBlock& block) {
  bool any_ran = false;
  std::vector<std::string_view> ran;
  std::optional<std::vector<std::string>> referenced;  // nothing when any step may change the answer
  bool referenced_known = false;
  const auto unchanged = [&] {
    if (!any_ran) return true;
    if (!referenced_known) {
      referenced_known = true;
      if (block.condition_ast && !observes_every_step(*block.condition_ast)) {
        referenced = detail::collect_referenced_steps(*block.condition_ast);
      }
    }
    return referenced && std::none_of(ran.begin(), ran.end(), [&](std::string_view name) {
             return std::any_of(referenced->begin(), referenced->end(),
                                [&](const std::string& r) { return gives_result_of(name, r); });
           });
  };
  // Up the chain of enclosing branches; the stack also holds ELSE branches
  // not yet entered, which enclose nothing.
  for (std::size_t i = frames.size() - 1;; i = frames[i].parent) {
    const Frame& frame = frames[i];
    any_ran = any_ran || frame.any_ran;
    ran.insert(ran.end(), frame.ran.begin(), frame.ran.end());
    if (frame.signature == block.condition && unchanged()) return true;
    if (i == 0) return false;
  }
}

// Highest return code a step can end with.
constexpr int MAX_RETURN_CODE = 4095;

// The return codes tried for a block: a domain that is not the default one is
// the caller's, used as given. The default one gains the values on both sides
// of every number the condition compares with, so that each outcome of each
// comparison is tried: RC = 1 or RC > 16 can be true although no default
// value makes them so. `scratch` holds the widened domain.
std::span<const int> domain_for(const ConditionNode& ast, const std::vector<int>& rc_domain,
                                std::vector<int>& scratch) {
  if (!std::equal(rc_domain.begin(), rc_domain.end(), DEFAULT_RC_DOMAIN.begin(), DEFAULT_RC_DOMAIN.end())) {
    return rc_domain;
  }
  scratch.assign(rc_domain.begin(), rc_domain.end());
  for_each_node(ast, [&scratch](const ConditionNode& node) {
    if (node.kind() != ConditionKind::RETURN_CODE) return;
    const long long c = static_cast<const ReturnCodeCondition&>(node).value;
    for (const long long v : {c - 1, c, c + 1}) {
      if (v >= 0 && v <= MAX_RETURN_CODE) scratch.push_back(static_cast<int>(v));
    }
  });
  std::sort(scratch.begin(), scratch.end());
  scratch.erase(std::unique(scratch.begin(), scratch.end()), scratch.end());
  return scratch;
}

void append_step_names(std::vector<std::string>& out, const std::vector<StepItem>& items) {
  for (const auto& step : iter_execution_steps(items)) {
    if (step && !step->name.empty()) out.push_back(step->name);
  }
}

}  // namespace

FeasibilityReport compute_feasible_paths(const Job& job, const FeasibilityOptions& options) {
  if (options.max_combinations == 0) throw std::invalid_argument("max_combinations must be at least 1");
  FeasibilityReport report;
  // The work the blocks of the whole job may still do: many blocks of wide
  // conditions each within their own limit could otherwise take minutes.
  std::uint64_t job_left = options.max_job_work;

  // The job of a stream read as one (Step::stream_job) whose items are met:
  // a condition reads the steps of its own job alone.
  std::size_t stream_job = 0;
  // Every named step of that job, for the blocks that no named step precedes
  // in their own list; built when the first such block is met.
  std::optional<detail::RecentNames> job_steps;
  const auto all_job_steps = [&]() -> const detail::RecentNames& {
    if (!job_steps) {
      job_steps.emplace();
      for (const auto& step : iter_execution_steps(job.steps)) {
        if (step && !step->name.empty() && step->stream_job == stream_job) {
          job_steps->add(text::upper_ascii(step->name));
        }
      }
    }
    return *job_steps;
  };
  static constexpr bool ABENDS_TOO[] = {false, true};
  const std::span<const bool> abend_values(ABENDS_TOO, options.include_abends ? 2 : 1);

  // Enclosing branch signatures, counted: a branch adds its own for the blocks inside it.
  std::unordered_map<std::string, int> enclosing;
  std::vector<int> domain;  // the domain of the block being judged
  std::vector<Frame> frames;
  frames.emplace_back(&job.steps, std::nullopt, 0);
  while (!frames.empty()) {
    Frame& frame = frames.back();
    if (!frame.entered) {
      frame.entered = true;
      if (frame.signature) ++enclosing[*frame.signature];
    }
    if (frame.next == frame.items->size()) {
      if (frame.signature) {
        if (const auto it = enclosing.find(*frame.signature); --it->second == 0) enclosing.erase(it);
        // The branch's steps may have run before whatever follows its block.
        Frame& holder = frames[frame.parent];
        holder.any_ran = holder.any_ran || frame.any_ran;
        std::move(frame.ran.begin(), frame.ran.end(), std::back_inserter(holder.ran));
      }
      frames.pop_back();
      continue;
    }
    const StepItem& item = (*frame.items)[frame.next++];
    if (frames.size() == 1) {
      // The job's own list: an item of the next job of a stream starts afresh.
      const std::size_t item_job =
          std::visit([this_job = stream_job](const auto& each) { return each ? each->stream_job : this_job; }, item);
      if (item_job != stream_job) {
        stream_job = item_job;
        job_steps.reset();
        frame.preceding = detail::RecentNames{};
        frame.ran.clear();
        frame.any_ran = false;
      }
    }
    if (const auto* step = std::get_if<std::shared_ptr<Step>>(&item)) {
      if (!*step) continue;
      frame.any_ran = true;
      if (!(*step)->name.empty()) {
        frame.ran.push_back(text::upper_ascii((*step)->name));
        frame.preceding.add(frame.ran.back());
      }
      continue;
    }
    const auto& block = std::get<std::shared_ptr<ConditionalBlock>>(item);
    if (!block) continue;
    if (const auto& ast = block->condition_ast) {
      const detail::RecentNames& predecessors = frame.preceding.empty() ? all_job_steps() : frame.preceding;
      const auto window = detail::step_window(predecessors, detail::collect_referenced_steps(*ast));
      // The window and the compiling count too: a block costs at least that.
      const std::uint64_t setup = window.size() + 1;
      std::uint64_t work = job_left > setup ? job_left - setup : 0;
      const detail::DomainOutcome outcome =
          work == 0 ? detail::DomainOutcome{.complete = false}
                    : detail::evaluate_over_domain(*ast, window, domain_for(*ast, options.rc_domain, domain),
                                                   abend_values, options.max_combinations, detail::MAX_LANES, &work);
      job_left -= std::min(job_left, setup + work);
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
      if (enclosing.contains(block->condition) && repeats_enclosing_test(frames, *block)) {
        report.duplicate_if_branches.emplace_back(block->line_number, block->condition);
      }
    }
    // `frame` may move once frames grow. The THEN branch goes on top, so it is walked first.
    const std::size_t holder = frames.size() - 1;
    frames.emplace_back(&block->else_steps, "NOT(" + block->condition + ")", holder);
    frames.emplace_back(&block->then_steps, block->condition, holder);
  }
  return report;
}

}  // namespace corvane
