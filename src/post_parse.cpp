// Post-parse passes: OUTPUT back-references, SET symbols, strict DD check.
#include "corvane/post_parse.hpp"

#include <unordered_map>

#include "corvane/errors.hpp"
#include "corvane/explosion.hpp"
#include "corvane/logging.hpp"
#include "corvane/model_factories.hpp"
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
  for (int pass = 0; pass < kMaxSetPasses; ++pass) {
    bool changed = false;
    for (std::size_t i = 0; i < table.size(); ++i) {
      const std::string name = (table.begin() + static_cast<std::ptrdiff_t>(i))->first;
      const std::string value = (table.begin() + static_cast<std::ptrdiff_t>(i))->second;
      if (value.find('&') == std::string::npos) continue;
      SymbolScope scope;
      for (const auto& [other, other_value] : table) {
        if (other != name) scope.set_symbols.set(other, other_value);
      }
      std::string resolved = substitute_symbols(value, scope, keep_unknown);
      if (resolved != value) {
        table.set(name, std::move(resolved));
        changed = true;
      }
    }
    if (!changed) break;
  }

  SymbolScope final_scope;
  for (const auto& [name, value] : table) {
    if (!_has_unresolved_symbol_ref(value)) final_scope.set_symbols.set(name, value);
  }

  for (const auto& dd : job.get_dd_statements()) substitute_dd_statement(*dd, final_scope, keep_unknown);
  for (const auto& step : iter_execution_steps(job.steps)) {
    step->parameters = substitute_parameters_dict(step->parameters, final_scope, keep_unknown);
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
