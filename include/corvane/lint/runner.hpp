// corvane lint runner: runs the built-in rules and a caller's own over a job.
//
//   corvane::LintRunner runner;                       // the built-in rules
//   runner.register_rule(std::make_shared<NoDummyRule>());
//   auto report = runner.run(*job, {.disabled_rules = {"JCL-LINT-001"}});
//   for (const auto& f : report.findings) print(f.code, f.severity, f.line_number, f.message);
//
// Rules run in the runner's list order: the built-in rules first, then the
// registered ones in registration order. A runner is not changed by `run`, so
// one runner may serve many jobs and threads once its rules are registered.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "corvane/lint/base.hpp"
#include "corvane/lint/config.hpp"

namespace corvane {

/// What one run found.
struct LintReport {
  /// Every finding, by rule in list order, then in each rule's own order.
  std::vector<ValidationError> findings;
  /// Codes of the rules that had more findings than the configuration's
  /// max_findings_per_rule; their findings past the bound were not pulled.
  std::vector<std::string> truncated_rules;

  friend bool operator==(const LintReport&, const LintReport&) = default;
};

/// Holds an explicit list of rules and runs them.
class LintRunner {
 public:
  /// A runner with the built-in rules.
  LintRunner();

  /// Appends `rule` after the rules already held. Throws std::invalid_argument
  /// for a null rule, an empty code, or a code that a held rule already has.
  void register_rule(std::shared_ptr<const LintRule> rule);

  /// The rules, in the order they run.
  const std::vector<std::shared_ptr<const LintRule>>& rules() const noexcept { return rules_; }

  /// Runs every rule that `config` leaves enabled over `job`, taking at most
  /// `config.max_findings_per_rule` findings from each. Exceptions a rule
  /// throws reach the caller.
  [[nodiscard]]
  LintReport run(const Job& job, const LintConfig& config = {}) const;

 private:
  std::vector<std::shared_ptr<const LintRule>> rules_;
};

/// Runs the built-in rules over `job`: LintRunner().run(job, config).
[[nodiscard]]
LintReport lint_job(const Job& job, const LintConfig& config = {});

}  // namespace corvane
