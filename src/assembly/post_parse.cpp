// Post-parse passes: OUTPUT back-references, SET symbols, strict DD check.
#include "corvane/assembly/post_parse.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "corvane/base/errors.hpp"
#include "corvane/symbols/in_stream.hpp"
#include "corvane/symbols/substitution.hpp"
#include "base/logging.hpp"
#include "corvane/assembly/model_factories.hpp"
#include "corvane/symbols/system_symbols.hpp"
#include "corvane/base/text.hpp"
#include "assembly/reference_passes.hpp"
#include "symbols/substitution_pass.hpp"
#include "model/step_cursor.hpp"

namespace corvane {
namespace {

const std::shared_ptr<spdlog::logger>& logger() {
  static const auto log = get_logger("corvane._post_parse");
  return log;
}

// SET values refer to each other at most this many levels deep before the
// rest is left for explosion: it bounds the work on cyclic definitions.
constexpr int kMaxSetPasses = 10;

// A SET table as the substitution scope sees it, through the scope's lookup
// rather than a copy of the table: while the table is resolved against
// itself, the live table without the symbol being resolved (so a pass stays
// linear in the number of SET statements); afterwards the final table. A name
// the table does not hold goes to `fallback`, when there is one.
class SetSymbolLookup final : public SystemSymbolProvider {
 public:
  SetSymbolLookup(const OrderedMap<std::string>& table, std::shared_ptr<SystemSymbolProvider> fallback)
      : table_(table), fallback_(std::move(fallback)) {}

  // `name` must stay alive while lookups run (a key of the table does).
  void exclude(std::string_view name) noexcept { excluded_ = name; }

  std::optional<std::string> get_symbol(std::string_view symbol_name) const override {
    if (symbol_name == excluded_) return std::nullopt;
    if (const std::string* value = table_.find(symbol_name)) return *value;
    return fallback_ ? fallback_->get_symbol(symbol_name) : std::nullopt;
  }

 private:
  const OrderedMap<std::string>& table_;
  std::shared_ptr<SystemSymbolProvider> fallback_;
  std::string_view excluded_;
};

// Bytes of the texts that hold an ampersand: what substitution may rewrite.
std::size_t ampersand_bytes(const std::string& text) {
  return text.find('&') == std::string::npos ? 0 : text.size();
}

std::size_t list_ampersand_bytes(const ParamValue& value) {
  std::size_t bytes = 0;
  if (const auto* list = as_list(value)) {
    for (const auto& item : *list) bytes += ampersand_bytes(item);
  }
  return bytes;
}

// Most values are texts: theirs is the path kept short.
inline std::size_t ampersand_bytes(const ParamValue& value) {
  if (const auto* s = as_text(value)) return ampersand_bytes(*s);
  return list_ampersand_bytes(value);
}

std::size_t ampersand_bytes(const ParamDict& parameters) {
  std::size_t bytes = 0;
  for (const auto& [key, value] : parameters) bytes += ampersand_bytes(value);
  return bytes;
}

// ampersand_bytes of the fields of `dd`, noting in `holders` which hold "&"
// (a text or list item holding one counts at least its one byte).
std::size_t ampersand_bytes(const DDStatement& dd, detail::ReferenceHolders& holders) {
  const std::size_t name_bytes = dd.dataset_name ? ampersand_bytes(*dd.dataset_name) : 0;
  const std::size_t disposition_bytes = dd.disposition ? ampersand_bytes(*dd.disposition) : 0;
  holders = {.dataset_name = name_bytes != 0, .disposition = disposition_bytes != 0};
  std::size_t bytes = name_bytes + disposition_bytes;
  std::size_t position = 0;
  for (const auto& [key, value] : dd.parameters) {
    const std::size_t value_bytes = ampersand_bytes(value);
    if (value_bytes != 0 && position < detail::ReferenceHolders::kParameterBits) {
      holders.parameters |= std::uint64_t{1} << position;
    }
    bytes += value_bytes;
    ++position;
  }
  return bytes;
}

using detail::JobCursor;

// Calls `visit` with each name that an OUTPUT operand refers to in its "*."
// forms, as written and in order ("*.STEP.NAME" gives NAME).
template <typename Visit>
void for_each_output_ref_name(const ParamValue& value, Visit&& visit) {
  auto item = [&visit](std::string_view written) {
    std::string_view token = text::strip(written);
    // text::strip_chars(token, "()"), without its search of a set per byte.
    while (!token.empty() && (token.front() == '(' || token.front() == ')')) token.remove_prefix(1);
    while (!token.empty() && (token.back() == '(' || token.back() == ')')) token.remove_suffix(1);
    if (!text::starts_with_bytes(token, "*.")) return;
    std::string_view ref = text::strip(token.substr(2));
    if (ref.empty()) return;
    if (const auto dot = ref.rfind('.'); dot != std::string_view::npos) ref = ref.substr(dot + 1);
    visit(ref);
  };
  if (const auto* s = as_text(value)) {
    item(*s);
  } else if (const auto* list = as_list(value)) {
    for (const auto& written : *list) item(written);
  }
}

// A DD of a step, its own or a qualified override of a procedure it calls:
// the DDs whose OUTPUT references a parse links.
bool is_step_dd(JobCursor::Kind kind) noexcept {
  return kind == JobCursor::Kind::StepDD || kind == JobCursor::Kind::OverrideDD;
}

// The OUTPUT statements of a job by upper-case name; a later statement of a
// name wins, and an unnamed one is never referred to.
class OutputTargets {
 public:
  explicit OutputTargets(const Job& job) {
    for (const auto& out : job.output_statements) {
      if (out && !out->name.empty()) by_name_.set(text::upper_ascii(out->name), out);
    }
  }

  // Links `dd` (of `step`) to the statements its OUTPUT operand names; a name
  // that matches none goes to the job's unresolved references.
  void link(Job& job, const Step& step, DDStatement& dd) const {
    const ParamValue* output = dd.parameters.find("OUTPUT");
    if (!output) return;
    // Room for every item at once: a list of two names is linked with one allocation.
    if (const auto* list = as_list(*output)) dd.output_refs.reserve(dd.output_refs.size() + list->size());
    std::string upper;
    for_each_output_ref_name(*output, [&](std::string_view ref) {
      // Names are mostly written in upper case already, and are then looked up as they stand.
      const bool lower = std::any_of(ref.begin(), ref.end(), [](char c) { return c >= 'a' && c <= 'z'; });
      const std::string_view name = lower ? std::string_view(upper = text::upper_ascii(ref)) : ref;
      if (const auto* target = by_name_.find(name)) {
        dd.output_refs.push_back(*target);
      } else {
        job.unresolved_output_refs.push_back(UnresolvedOutputRef{step.name, std::string(name), dd.line_number});
      }
    });
  }

 private:
  // A job has a few OUTPUT statements: searched in a row, past a few by a hash index.
  OrderedMap<std::shared_ptr<OutputStatement>> by_name_;
};

// True when some name is set twice. A job sets a few names: compared pair by
// pair they need no table, which a stream of many jobs would build per job.
bool any_name_set_twice(const std::vector<SetAssignment>& sets) {
  constexpr std::size_t kPairwise = 16;
  if (sets.size() <= kPairwise) {
    for (std::size_t i = 1; i < sets.size(); ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (sets[i].name == sets[j].name) return true;
      }
    }
    return false;
  }
  std::unordered_set<std::string_view> names;
  for (const SetAssignment& set : sets) {
    if (!names.insert(set.name).second) return true;
  }
  return false;
}

// The SET scope in force at each statement of a job that sets a name more
// than once (a job that sets each name once has one scope throughout). A name
// set before the statement has the value of its last SET before it; any
// other name the job's final value. Statements are met in source order, so
// the scope moves forward one assignment at a time; a step met again for its
// parameters starts the walk over.
class SetScopes {
 public:
  // `scope` holds the final table's resolved values (those without references).
  SetScopes(const Job& job, const OrderedMap<std::string>& table, SymbolScope& scope)
      : assignments_(job.set_assignments), scope_(scope) {
    if (!any_name_set_twice(assignments_)) return;
    std::unordered_map<std::string_view, std::size_t> last;
    for (std::size_t i = 0; i < assignments_.size(); ++i) last[assignments_[i].name] = i;
    initial_ = scope.set_symbols;
    is_last_.resize(assignments_.size());
    values_.resize(assignments_.size());
    auto others = std::make_shared<SetSymbolLookup>(table, nullptr);
    SymbolScope lookup;
    lookup.system_provider = others;
    for (std::size_t i = 0; i < assignments_.size(); ++i) {
      const SetAssignment& set = assignments_[i];
      is_last_[i] = last[set.name] == i;
      if (is_last_[i]) continue;
      std::string value = set.value;
      if (value.find('&') != std::string::npos) {
        const std::size_t limit = std::max(MAX_SET_VALUE_LENGTH, value.size());
        SubstitutionBudget budget(limit, 0);
        others->exclude(set.name);
        value = substitute_symbols(value, lookup,
                                   {.allow_undefined = true, .collapse_double_amp = false, .budget = &budget});
        if (budget.exhausted() || value.size() > limit || _has_unresolved_symbol_ref(value)) continue;
      }
      longest_ = std::max(longest_, value.size());
      values_[i] = std::move(value);
    }
  }

  bool varies() const noexcept { return !is_last_.empty(); }
  // The longest value any statement may be given, past the final table's.
  std::size_t longest() const noexcept { return longest_; }

  // The scope of a statement that `count` assignments precede; true when it
  // changed.
  bool move_to(std::size_t count) {
    if (!varies() || count == at_) return false;
    if (count < at_) {
      scope_.set_symbols = initial_;
      at_ = 0;
    }
    count = std::min(count, assignments_.size());
    for (; at_ < count; ++at_) {
      const std::string& name = assignments_[at_].name;
      const std::string* value = is_last_[at_] ? table_value(name) : (values_[at_] ? &*values_[at_] : nullptr);
      if (value) {
        scope_.set_symbols.set(name, *value);
      } else {
        scope_.set_symbols.erase(name);
      }
    }
    return true;
  }

 private:
  // The final value of `name` as the job's scope holds it, or null when it
  // does not resolve.
  const std::string* table_value(std::string_view name) const { return initial_.find(name); }

  const std::vector<SetAssignment>& assignments_;
  SymbolScope& scope_;
  OrderedMap<std::string> initial_;
  std::vector<bool> is_last_;
  std::vector<std::optional<std::string>> values_;
  std::size_t longest_ = 0;
  std::size_t at_ = 0;
};

std::size_t budget_limit(std::size_t text_bytes) {
  return SUBSTITUTION_BUDGET_FLOOR + SUBSTITUTION_BUDGET_FACTOR * text_bytes;
}

// True when the references in texts of `bytes` bytes cannot add more than
// `room` bytes of values none longer than `longest`: each reference is at
// least two bytes ("&" and a name character) and takes at most one value.
bool cannot_outgrow(std::size_t bytes, std::size_t longest, std::size_t room) noexcept {
  return longest == 0 || bytes / 2 <= room / longest;
}

// The SET-symbol pass, linking the OUTPUT references of each step's DDs on
// the way when `outputs` is given (they are read before any substitution,
// as a separate pass before it would read them).
//
// The budget is bounded by the bytes of every text that holds a reference,
// so that the bound does not depend on the order of the rewrites. Counting
// them all first would walk the job twice; instead the texts are counted as
// they are met, and a DD is rewritten at once while its references provably
// fit the bound that the texts met so far already give (the final bound can
// only be larger, so it would fit them the same). Only a DD for which that
// is not certain has the rest of the job counted before it is rewritten;
// the step parameters come last, when every text has been counted.
void substitute_set_symbols(Job& job, const OutputTargets* outputs, detail::SubstitutionMemo& memo) {
  OrderedMap<std::string> table = resolve_set_values(job.set_statements, nullptr, &job.warnings);
  // The table is asked directly: its values are then used in place, not copied per reference.
  SymbolScope scope;
  std::size_t longest = 0;
  bool all_resolved = true;
  for (const auto& [name, value] : table) {
    if (_has_unresolved_symbol_ref(value)) {
      all_resolved = false;
      continue;
    }
    longest = std::max(longest, value.size());
  }
  // A table whose values all resolve, in a job that sets each name once, is
  // the scope itself: nothing else reads it (each job of a stream has one).
  if (all_resolved && !any_name_set_twice(job.set_assignments)) {
    scope.set_symbols = std::move(table);
    table = OrderedMap<std::string>();
  } else {
    for (const auto& [name, value] : table) {
      if (!_has_unresolved_symbol_ref(value)) scope.set_symbols.set(name, value);
    }
  }

  SetScopes scopes(job, table, scope);
  longest = std::max(longest, scopes.longest());

  // Only what holds a reference is rewritten (a dataset name ending in ")"
  // may also lose an empty member part), so a job without symbols keeps its
  // dictionaries. With no symbol to give, every reference stays as written:
  // the texts are not even scanned, and only empty member parts are dropped.
  const bool any_symbol = !scope.set_symbols.empty() || scopes.longest() != 0;
  using Kind = JobCursor::Kind;
  // The DD last counted: which of its fields hold "&", so that they are not scanned again.
  detail::ReferenceHolders holders;
  auto bytes_of = [any_symbol, &holders](const JobCursor::Item& item) -> std::size_t {
    if (!any_symbol) return 0;
    return item.kind == Kind::Step ? ampersand_bytes(item.step->parameters) : ampersand_bytes(*item.dd, holders);
  };
  std::size_t text_bytes = 0;
  bool counted_all = false;
  SubstitutionBudget budget(SIZE_MAX, 0);  // bounded for real once every text is counted
  auto bound_budget = [&] {
    const std::size_t used = budget.used();
    budget = SubstitutionBudget(budget_limit(text_bytes), 0);
    budget.take(used);  // fits: it fitted the bound of fewer texts
    counted_all = true;
  };
  const SubstitutionOptions keep_unknown{.allow_undefined = true, .collapse_double_amp = false, .budget = &budget};
  // The scope is the final SET table and asks no system provider: a text gives the same values wherever it is met.
  memo.clear();

  std::vector<Step*> steps;
  steps.reserve(job.steps.size());
  JobCursor cursor(job);
  for (JobCursor::Item item; cursor.next(item);) {
    if (outputs && is_step_dd(item.kind)) outputs->link(job, *item.step, *item.dd);
    const std::size_t bytes = bytes_of(item);
    if (!counted_all) text_bytes += bytes;
    if (item.kind == Kind::Step) {
      if (bytes != 0) steps.push_back(item.step);
      continue;
    }
    DDStatement& dd = *item.dd;
    if (bytes == 0 && !(dd.dataset_name && dd.dataset_name->ends_with(')'))) continue;
    const detail::ReferenceHolders known = holders;
    if (!counted_all && !cannot_outgrow(bytes, longest, budget_limit(text_bytes) - budget.used())) {
      JobCursor::Item later;
      for (JobCursor rest = cursor; rest.next(later);) text_bytes += bytes_of(later);
      bound_budget();
    }
    if (scopes.move_to(dd.sets_in_force)) memo.clear();
    // Without a symbol nothing is counted, and the fields are scanned as they are.
    detail::substitute_dd_statement(dd, scope, keep_unknown, &memo, any_symbol ? &known : nullptr);
  }
  if (!counted_all) bound_budget();
  for (Step* step : steps) {
    if (scopes.move_to(step->sets_in_force)) memo.clear();
    detail::substitute_parameters_in_place(step->parameters, scope, keep_unknown, &memo);
  }
  if (budget.exhausted()) {
    job.warnings.push_back(fmt::format(
        "SET symbols substituted up to {} bytes of values; the references after that stay as written",
        budget.limit()));
  }
  logger()->debug("substituted {} SET symbol(s)", scope.set_symbols.size());
}

}  // namespace

std::vector<std::string> _extract_output_ref_names(const ParamValue* value) {
  std::vector<std::string> names;
  if (value) for_each_output_ref_name(*value, [&names](std::string_view ref) { names.push_back(text::upper_ascii(ref)); });
  return names;
}

void _resolve_output_refs(Job& job) {
  const OutputTargets outputs(job);
  JobCursor cursor(job);
  for (JobCursor::Item item; cursor.next(item);) {
    if (is_step_dd(item.kind)) outputs.link(job, *item.step, *item.dd);
  }
}

OrderedMap<std::string> resolve_set_values(const OrderedMap<std::string>& set_statements,
                                           std::shared_ptr<SystemSymbolProvider> system_provider,
                                           std::vector<std::string>* warnings) {
  OrderedMap<std::string> table = set_statements;
  auto others = std::make_shared<SetSymbolLookup>(table, std::move(system_provider));
  SymbolScope scope;
  scope.system_provider = others;
  std::vector<bool> too_long(table.size());  // by table position: the value would outgrow its bound
  for (int pass = 0; pass < kMaxSetPasses; ++pass) {
    bool changed = false;
    std::size_t position = 0;
    // Each entry is rewritten only at its own turn, so its live value is the
    // one it had when the pass began.
    for (auto&& [name, value] : table) {
      const std::size_t index = position++;
      if (value.find('&') == std::string::npos) continue;
      const std::size_t limit = std::max(MAX_SET_VALUE_LENGTH, value.size());
      SubstitutionBudget budget(limit, 0);
      others->exclude(name);
      std::string resolved = substitute_symbols(
          value, scope, {.allow_undefined = true, .collapse_double_amp = false, .budget = &budget});
      too_long[index] = budget.exhausted() || resolved.size() > limit;
      if (too_long[index] || resolved == value) continue;  // a value too long stays as it is
      value = std::move(resolved);
      changed = true;
    }
    if (!changed) break;
  }
  std::size_t position = 0;
  for (const auto& [name, value] : table) {
    if (too_long[position++] && warnings) {
      warnings->push_back(fmt::format("SET symbol {} left unresolved: its value would grow past {} bytes", name,
                                      std::max(MAX_SET_VALUE_LENGTH, value.size())));
    }
  }
  return table;
}

void resolve_set_symbols(Job& job) {
  detail::SubstitutionMemo memo;
  substitute_set_symbols(job, nullptr, memo);
}

OrderedMap<std::string> set_values_in_force(const Job& job, std::size_t sets_in_force,
                                            std::optional<std::size_t> of_job) {
  const std::vector<SetAssignment>& sets = job.set_assignments;
  if (sets.empty()) return job.set_statements;
  const std::size_t stream_job = of_job.value_or(sets.front().stream_job);
  // The names the statement's job sets, each at its last value there: a use
  // before any SET of the name reads that. Another job's SETs count for nothing.
  OrderedMap<std::string> table;
  for (const SetAssignment& set : sets) {
    if (set.stream_job == stream_job) table.set(set.name, set.value);
  }
  // A name set again at or after the statement: its last SET before the
  // statement holds there. Each name is decided by its last SET before.
  const std::size_t before = std::min(sets_in_force, sets.size());
  std::unordered_map<std::string_view, std::size_t> last_before;
  for (std::size_t i = 0; i < before; ++i) {
    if (sets[i].stream_job == stream_job) last_before[sets[i].name] = i;
  }
  for (const auto& [name, i] : last_before) table.set(name, sets[i].value);  // in place: the order stays
  return table;
}

namespace {

// Records, on each DD whose in-stream data asks for symbols (SYMBOLS=), where
// they take their values from: the SET values in force where the DD stands.
// The data itself stays as written, and the profiles and scans read it
// through in_stream_text.
void attach_in_stream_symbols(Job& job) {
  // The SET values resolved once per count of SETs before a DD that needs them.
  std::map<std::size_t, OrderedMap<std::string>> values;
  std::map<std::pair<std::size_t, std::string>, std::shared_ptr<const SymbolScope>> by_value;
  const auto attach = [&](DDStatement& dd) {
    const ParamValue* symbols = dd.inline_data ? dd.parameters.find("SYMBOLS") : nullptr;
    if (!symbols) return;
    const std::size_t in_force = std::min(dd.sets_in_force, job.set_assignments.size());
    auto [table, fresh] = values.try_emplace(in_force);
    if (fresh) table->second = resolve_set_values(set_values_in_force(job, in_force));
    auto [it, inserted] = by_value.try_emplace(std::pair(in_force, to_jcl_text(*symbols)));
    if (inserted) it->second = in_stream_scope(*symbols, table->second, job.exported_symbols, get_default_provider());
    dd.in_stream_symbols = it->second;
  };
  detail::JobCursor cursor(job);
  for (detail::JobCursor::Item item; cursor.next(item);) {
    if (item.dd) attach(*item.dd);
  }
  for (const auto& proc : job.procedures) {
    if (!proc) continue;
    detail::StepCursor steps(proc->steps);
    while (const std::shared_ptr<Step>* step = steps.next()) {
      for (const auto& dd : (*step)->dd_statements) {
        if (dd) attach(*dd);
      }
    }
  }
}

}  // namespace

void detail::resolve_references(Job& job, SubstitutionMemo* memo) {
  const OutputTargets outputs(job);
  std::optional<SubstitutionMemo> own;
  substitute_set_symbols(job, &outputs, memo ? *memo : own.emplace());
  attach_in_stream_symbols(job);
}

void enforce_strict_dd_structure(std::string_view content) {
  for (std::string_view line : text::splitlines(content)) {
    line = text::strip(line);
    if (line.substr(0, 2) != "//" || line.substr(0, 3) == "//*") continue;
    const auto fields = text::split_ws(line);
    if (fields.size() >= 2 && text::iequals(fields[1], "DD")) {
      throw JCLStructureError("DD statement found before any EXEC step. Each DD must belong to a step.");
    }
  }
}

}  // namespace corvane
