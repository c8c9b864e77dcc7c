// Post-parse passes: OUTPUT back-references, SET symbols, strict DD check.
#include "corvane/assembly/post_parse.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "corvane/base/errors.hpp"
#include "corvane/symbols/substitution.hpp"
#include "base/logging.hpp"
#include "corvane/assembly/model_factories.hpp"
#include "corvane/symbols/system_symbols.hpp"
#include "corvane/base/text.hpp"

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

std::size_t ampersand_bytes(const ParamValue& value) {
  if (const auto* s = as_text(value)) return ampersand_bytes(*s);
  std::size_t bytes = 0;
  if (const auto* list = as_list(value)) {
    for (const auto& item : *list) bytes += ampersand_bytes(item);
  }
  return bytes;
}

std::size_t ampersand_bytes(const ParamDict& parameters) {
  std::size_t bytes = 0;
  for (const auto& [key, value] : parameters) bytes += ampersand_bytes(value);
  return bytes;
}

std::size_t ampersand_bytes(const DDStatement& dd) {
  return (dd.dataset_name ? ampersand_bytes(*dd.dataset_name) : 0) +
         (dd.disposition ? ampersand_bytes(*dd.disposition) : 0) + ampersand_bytes(dd.parameters);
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
    const std::string_view token = text::strip_chars(text::strip(item), "()");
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
  const OrderedMap<std::string> table = resolve_set_values(job.set_statements, nullptr, &job.warnings);
  OrderedMap<std::string> final_table;
  for (const auto& [name, value] : table) {
    if (!_has_unresolved_symbol_ref(value)) final_table.set(name, value);
  }

  // Only what holds a reference is rewritten (a dataset name ending in ")"
  // may also lose an empty member part), so a job without symbols keeps its
  // dictionaries. With no symbol to give, every reference stays as written:
  // the texts are not even scanned, and only empty member parts are dropped.
  const bool any_symbol = !final_table.empty();
  std::vector<std::shared_ptr<DDStatement>> dds;
  std::vector<std::shared_ptr<Step>> steps;
  std::size_t text_bytes = 0;
  for (auto& dd : job.get_dd_statements()) {
    if (!dd) continue;
    const std::size_t bytes = any_symbol ? ampersand_bytes(*dd) : 0;
    if (bytes == 0 && !(dd->dataset_name && dd->dataset_name->ends_with(')'))) continue;
    text_bytes += bytes;
    dds.push_back(std::move(dd));
  }
  for (auto& step : any_symbol ? iter_execution_steps(job.steps) : std::vector<std::shared_ptr<Step>>()) {
    const std::size_t bytes = ampersand_bytes(step->parameters);
    if (bytes == 0) continue;
    text_bytes += bytes;
    steps.push_back(std::move(step));
  }

  // The bound is set from every text up front, so that it does not depend on
  // the order in which the texts are rewritten.
  SubstitutionBudget budget(SUBSTITUTION_BUDGET_FLOOR + SUBSTITUTION_BUDGET_FACTOR * text_bytes, 0);
  const SubstitutionOptions keep_unknown{.allow_undefined = true, .collapse_double_amp = false, .budget = &budget};
  // The table is asked directly: its values are then used in place, not copied per reference.
  SymbolScope final_scope;
  final_scope.set_symbols = std::move(final_table);
  for (const auto& dd : dds) substitute_dd_statement(*dd, final_scope, keep_unknown);
  for (const auto& step : steps) substitute_parameters_in_place(step->parameters, final_scope, keep_unknown);
  if (budget.exhausted()) {
    job.warnings.push_back(fmt::format(
        "SET symbols substituted up to {} bytes of values; the references after that stay as written",
        budget.limit()));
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
