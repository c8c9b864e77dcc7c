// The lint runner: an explicit rule list, run in order under a configuration.
#include "corvane/lint/runner.hpp"

#include "corvane/lint/rules.hpp"
#include "lint/rule_list.hpp"

namespace corvane {

// Runs a runner's own copy of the built-in rules, plus registered ones, over a job in list order,
// gathering findings from those the configuration enables.
LintRunner::LintRunner() : rules_(builtin_rules()) {}

void LintRunner::register_rule(std::shared_ptr<const LintRule> rule) { detail::append_rule(rules_, std::move(rule)); }

LintReport LintRunner::run(const Job& job, const LintConfig& config) const {
  LintReport report;
  for (const auto& rule : rules_) {
    if (!config.is_enabled(rule->code())) continue;
    std::size_t taken = 0;
    auto findings = rule->check(job, config);
    for (auto it = findings.begin(); it != findings.end(); ++it) {
      // Tested before storing, so a rule counts as truncated only if it yields a finding beyond
      // the cap: with a cap of 2, two findings pass unmarked and a third is dropped, ending that
      // rule's lazy check.
      if (taken == config.max_findings_per_rule) {
        report.truncated_rules.push_back(rule->code());
        break;
      }
      report.findings.push_back(std::move(*it));
      ++taken;
    }
  }
  return report;
}

LintReport lint_job(const Job& job, const LintConfig& config) { return LintRunner().run(job, config); }

}  // namespace corvane
