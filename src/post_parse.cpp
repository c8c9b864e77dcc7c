// Post-parse passes: OUTPUT back-references, SET symbols, strict DD check.
#include "corvane/post_parse.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "corvane/errors.hpp"
#include "corvane/explosion.hpp"
#include "corvane/logging.hpp"
#include "corvane/model_factories.hpp"
#include "corvane/system_symbols.hpp"
#include "corvane/text.hpp"

namespace corvane {
namespace {

const std::shared_ptr<spdlog::logger>& logger() {
  static const auto log = get_logger("corvane._post_parse");
  return log;
}

// SET values refer to each other at most this many levels deep before the
// rest is left for explosion: it bounds the work on cyclic definitions.
constexpr int kMaxSetPasses = 10;

std::string_view strip_parens(std::string_view s) {
  while (!s.empty() && (s.front() == '(' || s.front() == ')')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '(' || s.back() == ')')) s.remove_suffix(1);
  return s;
}

// The live SET table as one of its symbols sees it: every other entry, with
// the values rewritten so far in the pass. Handing this to the scope as its
// lookup, rather than copying the table into a scope for every symbol, keeps
// a pass linear in the number of SET statements. It also counts the bytes it
// hands out, so that a value which would outgrow its bound is caught before
// it is built in full.
class OtherSetSymbols final : public SystemSymbolProvider {
 public:
  explicit OtherSetSymbols(const OrderedMap<std::string>& table) : table_(table) {}

  // Starts the lookups for the value of `name`, a key of the table (so the
  // view stays valid), which may take in at most `budget` bytes of values.
  void begin(std::string_view name, std::size_t budget) noexcept {
    excluded_ = name;
    budget_ = budget;
    exceeded_ = false;
  }
  bool exceeded() const noexcept { return exceeded_; }

  std::optional<std::string> get_symbol(std::string_view symbol_name) const override {
    if (symbol_name == excluded_) return std::nullopt;
    const std::string* value = table_.find(symbol_name);
    if (!value) return std::nullopt;
    if (value->size() > budget_) {
      exceeded_ = true;
      return std::nullopt;
    }
    budget_ -= value->size();
    return *value;
  }

 private:
  const OrderedMap<std::string>& table_;
  std::string_view excluded_;
  mutable std::size_t budget_ = 0;
  mutable bool exceeded_ = false;
};

bool holds_ampersand(const ParamValue& value) {
  if (const auto* s = as_text(value)) return s->find('&') != std::string::npos;
  if (const auto* list = as_list(value)) {
    for (const auto& item : *list) {
      if (item.find('&') != std::string::npos) return true;
    }
  }
  return false;
}

bool holds_ampersand(const ParamDict& parameters) {
  for (const auto& [key, value] : parameters) {
    if (holds_ampersand(value)) return true;
  }
  return false;
}

// False when substitution could not change the DD, so that the pass does not
// rebuild the parameters of every DD of a job that uses no symbols. A dataset
// name ending in ")" may lose an empty member part even without a reference.
bool may_change(const DDStatement& dd) {
  if (dd.dataset_name && (dd.dataset_name->find('&') != std::string::npos || dd.dataset_name->ends_with(')'))) {
    return true;
  }
  return (dd.disposition && holds_ampersand(*dd.disposition)) || holds_ampersand(dd.parameters);
}

}  // namespace

std::vector<std::string> _extract_output_ref_names(const ParamValue* value) {
  std::vector<std::string> names;
  if (!value) return names;
  std::vector<std::string_view> items;
  if (const auto* s = as_text(*value)) {
    items.push_back(*s);
  } else if (const auto* list = as_list(*value)) {
    items.assign(list->begin(), list->end());
  } else {
    return names;
  }
  for (std::string_view item : items) {
    const std::string_view token = strip_parens(text::strip(item));
    if (token.substr(0, 2) != "*.") continue;
    std::string_view ref = text::strip(token.substr(2));
    if (ref.empty()) continue;
    if (const auto dot = ref.rfind('.'); dot != std::string_view::npos) ref = ref.substr(dot + 1);
    names.push_back(text::upper_ascii(ref));
  }
  return names;
}

void _resolve_output_refs(Job& job) {
  std::unordered_map<std::string, std::shared_ptr<OutputStatement>> by_name;
  for (const auto& out : job.output_statements) {
    if (out && !out->name.empty()) by_name[text::upper_ascii(out->name)] = out;
  }
  for (const auto& step : iter_execution_steps(job.steps)) {
    for (const auto& dd : step->dd_statements) {
      if (!dd) continue;
      for (const auto& name : _extract_output_ref_names(dd->parameters.find("OUTPUT"))) {
        if (auto it = by_name.find(name); it != by_name.end()) {
          dd->output_refs.push_back(it->second);
        } else {
          job.unresolved_output_refs.push_back(UnresolvedOutputRef{step->name, name, dd->line_number});
        }
      }
    }
  }
}

void resolve_set_symbols(Job& job) {
  OrderedMap<std::string> table = job.set_statements;
  const SubstitutionOptions keep_unknown{.allow_undefined = true, .collapse_double_amp = false};
  auto others = std::make_shared<OtherSetSymbols>(table);
  SymbolScope scope;
  scope.system_provider = others;
  std::vector<bool> too_long(table.size());  // by table position: the value would outgrow its bound
  for (int pass = 0; pass < kMaxSetPasses; ++pass) {
    bool changed = false;
    std::size_t position = 0;
    // Each entry is rewritten only at its own turn, so its live value is the
    // one it had when the pass began.
    for (auto& [name, value] : table) {
      const std::size_t index = position++;
      if (value.find('&') == std::string::npos) continue;
      const std::size_t limit = std::max(MAX_SET_VALUE_LENGTH, value.size());
      others->begin(name, limit);
      std::string resolved = substitute_symbols(value, scope, keep_unknown);
      if (others->exceeded() || resolved.size() > limit) {
        too_long[index] = true;  // left as it is, so it stays out of the final scope
        continue;
      }
      too_long[index] = false;
      if (resolved != value) {
        value = std::move(resolved);
        changed = true;
      }
    }
    if (!changed) break;
  }
  std::size_t position = 0;
  for (const auto& [name, value] : table) {
    if (too_long[position++]) {
      job.warnings.push_back(fmt::format("SET symbol {} left unresolved: its value would grow past {} bytes", name,
                                         std::max(MAX_SET_VALUE_LENGTH, value.size())));
    }
  }

  SymbolScope final_scope;
  for (const auto& [name, value] : table) {
    if (!_has_unresolved_symbol_ref(value)) final_scope.set_symbols.set(name, value);
  }

  for (const auto& dd : job.get_dd_statements()) {
    if (dd && may_change(*dd)) substitute_dd_statement(*dd, final_scope, keep_unknown);
  }
  for (const auto& step : iter_execution_steps(job.steps)) {
    if (holds_ampersand(step->parameters)) {
      step->parameters = substitute_parameters_dict(step->parameters, final_scope, keep_unknown);
    }
  }
  logger()->debug("substituted {} SET symbol(s)", final_scope.set_symbols.size());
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
