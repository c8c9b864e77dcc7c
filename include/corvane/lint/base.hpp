// corvane lint base: what every lint rule is, built-in or a caller's own.
//
//   class NoDummyRule final : public corvane::LintRule {
//    public:
//     NoDummyRule() : LintRule("SITE-001", "DD DUMMY hides missing input.", corvane::ErrorSeverity::WARNING) {}
//     corvane::LintFindings check(const corvane::Job& job, const corvane::LintConfig& config) const override {
//       for (const auto& step : corvane::iter_execution_steps(job.steps))
//         for (const auto& dd : step->dd_statements)
//           if (dd->parameters.contains("DUMMY"))
//             co_yield _err("DD '" + dd->name + "' is DUMMY", dd->line_number, config, step->name, dd->name);
//     }
//   };
//
// A rule is stateless: `check` is a coroutine that yields findings one by one
// as the caller pulls them, so the runner can stop early. It keeps references
// to the job and the configuration, which must outlive the pulling: hold the
// configuration in a variable, not a temporary (`rule.check(job, {})` in a
// range-for dangles). LintRunner::run takes care of this for its callers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corvane/base/errors.hpp"
#include "corvane/base/generator.hpp"
#include "corvane/lint/config.hpp"
#include "corvane/model/model.hpp"

namespace corvane {

/// The lazy sequence of findings of one check.
using LintFindings = Generator<ValidationError>;

/// Base of every lint rule.
class LintRule {
 public:
  virtual ~LintRule() = default;

  /// The rule's stable code, "JCL-LINT-NNN" for the built-in rules.
  const std::string& code() const noexcept { return code_; }
  /// One sentence that explains the rule.
  const std::string& description() const noexcept { return description_; }
  /// The severity of its findings unless the configuration overrides it.
  ErrorSeverity default_severity() const noexcept { return default_severity_; }

  /// The rule's findings for `job`, lazily, in the rule's own order. A problem
  /// in the job is a finding, never an exception. Nothing is read before the
  /// first finding is pulled; `job` and `config` must outlive the pulling.
  [[nodiscard]]
  virtual LintFindings check(const Job& job, const LintConfig& config) const = 0;

 protected:
  LintRule(std::string code, std::string description, ErrorSeverity default_severity)
      : code_(std::move(code)), description_(std::move(description)), default_severity_(default_severity) {}

  /// One finding of this rule: its code, `message`, `line_number`, the
  /// severity `config` gives the rule, and the step, DD and INCLUDE member
  /// of the statement where known.
  ValidationError _err(std::string message, int line_number, const LintConfig& config,
                       std::optional<std::string> step_name = {}, std::optional<std::string> dd_name = {},
                       std::string include_member = {}) const {
    return {.message = std::move(message),
            .error_type = ErrorType::VALIDATION_ERROR,
            .severity = config.severity_for(code_, default_severity_),
            .line_number = line_number,
            .code = code_,
            .step_name = std::move(step_name),
            .dd_name = std::move(dd_name),
            .include_member = std::move(include_member)};
  }

 private:
  std::string code_;
  std::string description_;
  ErrorSeverity default_severity_;
};

}  // namespace corvane
