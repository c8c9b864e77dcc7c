// The built-in lint rules and their list.
#include "corvane/lint/rules.hpp"

#include <fmt/format.h>

#include <stdexcept>
#include <string>
#include <unordered_set>

#include "corvane/base/text.hpp"
#include "lint/rule_list.hpp"

namespace corvane {
namespace {

// A name for a finding's step or DD field: nothing when it is empty.
std::optional<std::string> known(const std::string& name) {
  if (name.empty()) return std::nullopt;
  return name;
}

// The unit text of a UNIT value: a text as it stands, a parenthesised list
// joined by commas without blanks.
std::string unit_text(const ParamValue& value) {
  if (const auto* s = as_text(value)) return *s;
  if (const auto* list = as_list(value)) {
    std::string out;
    for (std::size_t i = 0; i < list->size(); ++i) {
      if (i) out += ',';
      out += (*list)[i];
    }
    return out;
  }
  return {};
}

bool is_empty_value(const ParamValue& value) {
  if (const auto* s = as_text(value)) return s->empty();
  if (const auto* list = as_list(value)) return list->empty();
  return false;
}

// True for a job that came from a JOB statement; procedure text parses into
// a job without one, and has no JOB card to lint.
bool has_job_statement(const Job& job) { return job.line_number > 0 || !job.name.empty(); }

}  // namespace

namespace detail {

void append_rule(std::vector<std::shared_ptr<const LintRule>>& rules, std::shared_ptr<const LintRule> rule) {
  if (!rule) throw std::invalid_argument("lint rule is null");
  if (rule->code().empty()) throw std::invalid_argument("lint rule has an empty code");
  for (const auto& held : rules) {
    if (held->code() == rule->code()) {
      throw std::invalid_argument(fmt::format("duplicate lint rule code '{}'", rule->code()));
    }
  }
  rules.push_back(std::move(rule));
}

}  // namespace detail

// ---- JCL-LINT-001 ----------------------------------------------------------

HardcodedHLQRule::HardcodedHLQRule()
    : LintRule("JCL-LINT-001", "Dataset name should use a symbolic HLQ (&HLQ) rather than a literal.",
               ErrorSeverity::INFO) {}

LintFindings HardcodedHLQRule::check(const Job& job, const LintConfig& config) const {
  for (const auto& step : iter_execution_steps(job.steps)) {
    for (const auto& dd : step->dd_statements) {
      if (!dd || !dd->dataset_name || dd->dataset_name->empty()) continue;
      const std::string& dsn = *dd->dataset_name;
      // Judged as written: a name the parse or an expansion built from
      // symbols was symbolic where its author wrote it.
      const std::string& written = dd->written_dataset_name ? *dd->written_dataset_name : dsn;
      // "&&" (temporary) and any "&" (symbolic) are not literal qualifiers;
      // a backward reference ("*.STEP.DD") names no dataset of its own.
      if (written.find('&') != std::string::npos || written.find('.') == std::string::npos ||
          written.starts_with("*.")) {
        continue;
      }
      co_yield _err(fmt::format("DD '{}' in step '{}' uses literal HLQ in dataset '{}' \u2014 consider &HLQ", dd->name,
                                step->name, dsn),
                    dd->line_number, config, known(step->name), known(dd->name), dd->include_member);
    }
  }
}

// ---- JCL-LINT-002 ----------------------------------------------------------

LiteralSysdaUnitRule::LiteralSysdaUnitRule()
    : LintRule("JCL-LINT-002", "UNIT=SYSDA is a generic device group; prefer site-specific unit.",
               ErrorSeverity::INFO) {}

LintFindings LiteralSysdaUnitRule::check(const Job& job, const LintConfig& config) const {
  for (const auto& step : iter_execution_steps(job.steps)) {
    for (const auto& dd : step->dd_statements) {
      if (!dd) continue;
      const ParamValue* unit = dd->parameters.find("UNIT");
      if (!unit || is_empty_value(*unit)) continue;
      // The whole value must be the one word: blanks are not trimmed.
      if (text::upper_ascii(unit_text(*unit)) != "SYSDA") continue;
      co_yield _err(fmt::format("DD '{}' in step '{}' uses UNIT=SYSDA", dd->name, step->name), dd->line_number,
                    config, known(step->name), known(dd->name), dd->include_member);
    }
  }
}

// ---- JCL-LINT-003 ----------------------------------------------------------

CriticalDatasetDeleteRule::CriticalDatasetDeleteRule()
    : LintRule("JCL-LINT-003",
               "Critical dataset allocated DISP=(NEW,CATLG,DELETE) \u2014 normal CATLG but abnormal DELETE may "
               "discard data on failure.",
               ErrorSeverity::WARNING) {}

LintFindings CriticalDatasetDeleteRule::check(const Job& job, const LintConfig& config) const {
  std::vector<std::string> patterns;
  patterns.reserve(config.critical_dataset_patterns.size());
  for (const auto& p : config.critical_dataset_patterns) patterns.push_back(text::upper_ascii(p));
  if (patterns.empty()) co_return;
  for (const auto& step : iter_execution_steps(job.steps)) {
    for (const auto& dd : step->dd_statements) {
      if (!dd || !dd->dataset_name || dd->dataset_name->empty()) continue;
      const std::string upper = text::upper_ascii(*dd->dataset_name);
      bool critical = false;
      for (const auto& p : patterns) {
        if (upper.find(p) != std::string::npos) {
          critical = true;
          break;
        }
      }
      if (!critical) continue;
      const std::vector<std::string> tokens = dd->_disp_tokens();
      if (tokens.size() < 3 || tokens[0] != "NEW" || tokens[2] != "DELETE") continue;
      // An omitted normal disposition is what z/OS takes in its place:
      // DELETE for a new dataset, KEEP for an existing one.
      const std::string normal = !tokens[1].empty() ? tokens[1] : tokens[0] == "NEW" ? "DELETE" : "KEEP";
      co_yield _err(fmt::format("Critical dataset '{}' has DISP=(NEW,{},DELETE)", *dd->dataset_name, normal),
                    dd->line_number, config, known(step->name), known(dd->name), dd->include_member);
    }
  }
}

// ---- JCL-LINT-004 and JCL-LINT-005 ------------------------------------------

MissingJobTimeRule::MissingJobTimeRule()
    : LintRule("JCL-LINT-004", "JOB card should specify TIME= to cap runaway CPU usage.", ErrorSeverity::INFO) {}

LintFindings MissingJobTimeRule::check(const Job& job, const LintConfig& config) const {
  if (!has_job_statement(job) || job.parameters.contains("TIME")) co_return;
  co_yield _err(fmt::format("JOB '{}' has no TIME= parameter", job.name), job.line_number, config);
}

MissingJobRegionRule::MissingJobRegionRule()
    : LintRule("JCL-LINT-005", "JOB card should specify REGION= to bound memory usage.", ErrorSeverity::INFO) {}

LintFindings MissingJobRegionRule::check(const Job& job, const LintConfig& config) const {
  if (!has_job_statement(job) || job.parameters.contains("REGION")) co_return;
  co_yield _err(fmt::format("JOB '{}' has no REGION= parameter", job.name), job.line_number, config);
}

// ---- JCL-LINT-007 ----------------------------------------------------------

DuplicateStepNameRule::DuplicateStepNameRule()
    : LintRule("JCL-LINT-007", "Step names must be unique within a job.", ErrorSeverity::ERROR) {}

LintFindings DuplicateStepNameRule::check(const Job& job, const LintConfig& config) const {
  std::unordered_set<std::string> seen;
  // Steps of the next job of a stream are named apart from the job before.
  std::size_t stream_job = 0;
  for (const auto& step : iter_execution_steps(job.steps)) {
    if (step->stream_job != stream_job) {
      stream_job = step->stream_job;
      seen.clear();
    }
    if (step->name.empty()) continue;
    if (seen.insert(step->name).second) continue;
    co_yield _err(fmt::format("Duplicate step name '{}'", step->name), step->line_number, config, step->name, {},
                  step->include_member);
  }
}

// ---- JCL-LINT-008 ----------------------------------------------------------

UndefinedOutputRefRule::UndefinedOutputRefRule()
    : LintRule("JCL-LINT-008", "DD OUTPUT=*.name references an undefined //X OUTPUT statement.",
               ErrorSeverity::WARNING) {}

LintFindings UndefinedOutputRefRule::check(const Job& job, const LintConfig& config) const {
  for (const auto& ref : job.unresolved_output_refs) {
    const std::string step_label = ref.step_name.empty() ? std::string() : fmt::format(" in step '{}'", ref.step_name);
    co_yield _err(fmt::format("OUTPUT=*.{}{} does not match any OUTPUT statement", ref.output_name, step_label),
                  ref.line_number, config, known(ref.step_name));
  }
}

// ---- The list ----------------------------------------------------------------

const std::vector<std::shared_ptr<const LintRule>>& builtin_rules() {
  static const std::vector<std::shared_ptr<const LintRule>> rules = [] {
    std::vector<std::shared_ptr<const LintRule>> list;
    detail::append_rule(list, std::make_shared<HardcodedHLQRule>());
    detail::append_rule(list, std::make_shared<LiteralSysdaUnitRule>());
    detail::append_rule(list, std::make_shared<CriticalDatasetDeleteRule>());
    detail::append_rule(list, std::make_shared<MissingJobTimeRule>());
    detail::append_rule(list, std::make_shared<MissingJobRegionRule>());
    detail::append_rule(list, std::make_shared<DuplicateStepNameRule>());
    detail::append_rule(list, std::make_shared<UndefinedOutputRefRule>());
    return list;
  }();
  return rules;
}

}  // namespace corvane
