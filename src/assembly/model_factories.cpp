// Statement factories and SET-value resolution; see model_factories.hpp for the contracts.
#include "corvane/assembly/model_factories.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <variant>
#include <utility>

#include "assembly/arena_factories.hpp"
#include "corvane/base/text.hpp"
#include "corvane/base/utils.hpp"
#include "corvane/symbols/substitution.hpp"
#include "symbols/symbol_scan.hpp"

namespace corvane {
namespace {

// A stored operand as text: texts as they are, a parenthesised list written
// back as JCL so that nothing of it is lost.
std::string value_text(const ParamValue& v) {
  if (const auto* s = as_text(v)) return *s;
  return to_jcl_text(v);
}

// Takes the value of `key` out of `parameters` as text, if there is one: a
// text is moved out rather than copied, and no holder is made for it.
std::optional<std::string> take_text(ParamDict& parameters, std::string_view key) {
  // One search finds the value and where to remove it from.
  const auto [value, pos] = detail::MapSlots::find_at(parameters, key);
  if (value == nullptr) return std::nullopt;
  std::optional<std::string> text;
  if (auto* s = std::get_if<std::string>(value)) {
    text.emplace(std::move(*s));
  } else {
    text.emplace(to_jcl_text(*value));
  }
  detail::MapSlots::erase_at(parameters, pos);
  return text;
}

// The key of the operand of position 0, formed once.
const std::string& first_positional_key() {
  static const std::string key = positional_key(0);
  return key;
}

}  // namespace

std::string _resolve_set_value(std::string_view value, const OrderedMap<std::string>& known_symbols) {
  return rewrite_symbol_matches(value, [&](const SymbolMatch& m, std::string& out) {
    const std::string* replacement = m.is_pair() ? nullptr : known_symbols.find(m.name(value));
    out += replacement ? std::string_view(*replacement) : m.written(value);
  });
}

std::size_t _resolved_set_value_length(std::string_view value, const OrderedMap<std::string>& known_symbols) {
  std::size_t length = value.size();
  SymbolMatch m;
  for (std::size_t pos = 0; next_symbol_match(value, pos, m); pos = m.end) {
    if (m.is_pair()) continue;
    if (const std::string* replacement = known_symbols.find(m.name(value))) {
      length = length - (m.end - m.begin) + replacement->size();
    }
  }
  return length;
}

bool _has_unresolved_symbol_ref(std::string_view value) noexcept {
  SymbolMatch m;
  for (std::size_t pos = 0; next_symbol_match(value, pos, m); pos = m.end) {
    if (!m.is_pair()) return true;
  }
  return false;
}

bool _exec_has_program_spec(const ParamDict& parameters) noexcept {
  if (parameters.contains("PGM") || parameters.contains("PROC")) return true;
  for (const auto& [key, value] : parameters) {
    if (is_positional_key(key)) return true;
  }
  return false;
}

std::shared_ptr<Job> _create_job_from_statement(const Statement& stmt) {
  auto job = std::make_shared<Job>();
  _apply_job_statement(*job, stmt);
  return job;
}

void _apply_job_statement(Job& job, const Statement& stmt) { _apply_job_statement(job, Statement(stmt)); }

void _apply_job_statement(Job& job, Statement&& stmt) {
  job.name = std::move(stmt.name);
  job.parameters = std::move(stmt.parameters);
  job.line_number = stmt.line_number;
  job.accounting_info.reset();
  if (auto first = take_text(job.parameters, first_positional_key())) {
    job.accounting_info = std::string(text::strip_chars(*first, "()"));
  }
}

namespace {

// The fields of a Step from its EXEC statement, whose parameters it takes.
void fill_step(Step& step, Statement& stmt) {
  step.name = stmt.name;
  step.line_number = stmt.line_number;
  ParamDict& params = stmt.parameters;
  if (auto pgm = take_text(params, "PGM")) {
    step.program = std::move(pgm);
  } else if (auto proc = take_text(params, "PROC")) {
    step.procedure = std::move(proc);
  } else if (auto first = take_text(params, first_positional_key())) {
    std::string operand = std::move(*first);
    if (operand.find_first_of("./") != std::string::npos) {
      step.program = std::move(operand);
    } else {
      step.procedure = std::move(operand);
    }
  }
  step.parameters = std::move(params);
  params.clear();
}

// The fields of a DDStatement from its statement, whose parameters it takes.
void fill_dd(DDStatement& dd, Statement& stmt) {
  dd.name = stmt.name;
  dd.line_number = stmt.line_number;
  // One walk over the operands finds the three that the DD keeps apart.
  const ParamValue* dsn = nullptr;
  const ParamValue* dsname = nullptr;
  const ParamValue* disp = nullptr;
  for (const auto& [key, value] : std::as_const(stmt.parameters)) {
    const std::string_view k = key;  // compared as views: the length decides most keys
    if (k == "DSN") {
      dsn = &value;
    } else if (k == "DSNAME") {
      dsname = &value;
    } else if (k == "DISP") {
      disp = &value;
    }
  }
  if (!dsn) dsn = dsname;
  if (dsn) dd.dataset_name = value_text(*dsn);
  if (disp) dd.disposition = *disp;
  dd.parameters = std::move(stmt.parameters);
  stmt.parameters.clear();
}

}  // namespace

std::shared_ptr<Step> _create_step_from_statement(Statement& stmt) {
  auto step = std::make_shared<Step>();
  fill_step(*step, stmt);
  return step;
}

std::shared_ptr<DDStatement> _create_dd_from_statement(Statement& stmt) {
  auto dd = std::make_shared<DDStatement>();
  fill_dd(*dd, stmt);
  return dd;
}

std::shared_ptr<Step> detail::create_step_from_statement(Statement& stmt, ObjectArena& arena) {
  auto step = make_in<Step>(arena);
  fill_step(*step, stmt);
  return step;
}

std::shared_ptr<DDStatement> detail::create_dd_from_statement(Statement& stmt, ObjectArena& arena) {
  auto dd = make_in<DDStatement>(arena);
  fill_dd(*dd, stmt);
  return dd;
}

std::string _set_value_where_met(std::string value, const OrderedMap<std::string>& known_symbols) {
  // Most values name no symbol: without an "&" the text resolves to itself.
  if (value.find('&') == std::string::npos) return value;
  // A value that would outgrow the bound keeps its references; the
  // post-parse pass resolves what fits and reports the rest.
  if (_resolved_set_value_length(value, known_symbols) > std::max(MAX_SET_VALUE_LENGTH, value.size())) return value;
  return _resolve_set_value(value, known_symbols);
}

namespace {

// The job's SET table, then the system symbols, asked in place: a job of many
// SET symbols and many JCLLIB names copies no table per name.
class SetThenSystemSymbols final : public SystemSymbolProvider {
 public:
  explicit SetThenSystemSymbols(const OrderedMap<std::string>& sets) : sets_(sets) {}
  std::optional<std::string> get_symbol(std::string_view symbol_name) const override {
    if (const std::string* value = sets_.find(symbol_name)) return *value;
    return system_->get_symbol(symbol_name);
  }

 private:
  const OrderedMap<std::string>& sets_;
  std::shared_ptr<SystemSymbolProvider> system_ = get_default_provider();
};

}  // namespace

std::string _resolve_library_name(std::string_view name, const OrderedMap<std::string>& set_symbols) {
  if (name.find('&') == std::string_view::npos) return std::string(name);
  SymbolScope scope;
  scope.system_provider = std::make_shared<SetThenSystemSymbols>(set_symbols);
  const std::size_t limit = std::max(MAX_SET_VALUE_LENGTH, name.size());
  SubstitutionBudget budget(limit, 0);
  std::string resolved =
      substitute_symbols(name, scope, {.allow_undefined = true, .collapse_double_amp = false, .budget = &budget});
  if (budget.exhausted() || resolved.size() > limit) return std::string(name);
  return resolved;
}

}  // namespace corvane
