/*
 * Checks how the lint runner combines rules: which run, in what order, with what severity and up
 * to how many findings. A small user-defined rule that reports each step is registered next to the
 * built-in ones, and its counter shows how far the runner really pulled. The tests share one short
 * deck whose findings are known, so most expectations are plain lists of rule codes in report
 * order.
 */
#include "corvane/lint/runner.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "corvane/frontend/parser.hpp"
#include "corvane/lint/rules.hpp"

namespace corvane {
namespace {

using Strings = std::vector<std::string>;

// A user rule: one finding per step, counting how many it was asked for.
class EveryStepRule final : public LintRule {
 public:
  // The code is a parameter so that two instances can be registered side by side, since the runner
  // refuses a code it already has.
  explicit EveryStepRule(std::string code = "SITE-001")
      : LintRule(std::move(code), "Reports every step.", ErrorSeverity::INFO) {}
  LintFindings check(const Job& job, const LintConfig& config) const override {
    for (const auto& step : iter_execution_steps(job.steps)) {
      // Counted before the yield, so a finding that the runner asks for and then drops is counted
      // too.
      ++pulled;
      co_yield _err("step " + step->name, step->line_number, config, step->name);
    }
  }
  // Mutable because check is const while the tests need to see, and reset, how many findings were
  // produced.
  mutable int pulled = 0;
};

// Gives one finding each for JCL-LINT-001 (SYS1.A is a literal name), 004 and 005 (no TIME or
// REGION), and three steps for the user rule.
const char* const kJob =
    "//J JOB\n"
    "//S1 EXEC PGM=A\n"
    "//D DD DSN=SYS1.A,DISP=SHR\n"
    "//S2 EXEC PGM=B\n"
    "//S3 EXEC PGM=C\n";

Strings codes_of(const LintReport& report) {
  Strings out;
  for (const auto& f : report.findings) out.push_back(f.code);
  return out;
}

// SITE-002 is registered before SITE-001 so that sorting by code would fail. The report follows
// the same order, with all findings of one rule together.
TEST(LintRunner, BuiltinRulesFirstThenRegisteredInOrder) {
  LintRunner runner;
  runner.register_rule(std::make_shared<EveryStepRule>("SITE-002"));
  runner.register_rule(std::make_shared<EveryStepRule>("SITE-001"));
  Strings order;
  for (const auto& rule : runner.rules()) order.push_back(rule->code());
  EXPECT_EQ(order, (Strings{"JCL-LINT-001", "JCL-LINT-002", "JCL-LINT-003", "JCL-LINT-004", "JCL-LINT-005",
                            "JCL-LINT-007", "JCL-LINT-008", "SITE-002", "SITE-001"}));

  const auto job = parse_jcl(kJob);
  const auto report = runner.run(*job);
  EXPECT_EQ(codes_of(report), (Strings{"JCL-LINT-001", "JCL-LINT-004", "JCL-LINT-005", "SITE-002", "SITE-002",
                                       "SITE-002", "SITE-001", "SITE-001", "SITE-001"}));
  EXPECT_EQ(report.findings[3], (ValidationError{.message = "step S1",
                                                 .error_type = ErrorType::VALIDATION_ERROR,
                                                 .severity = ErrorSeverity::INFO,
                                                 .line_number = 2,
                                                 .code = "SITE-002",
                                                 .step_name = "S1"}));
  EXPECT_TRUE(report.truncated_rules.empty());
}

// A code must be non-empty and unused, whether it was taken by a registered rule or by a built-in
// one.
TEST(LintRunner, RejectsNullAndDuplicateRules) {
  LintRunner runner;
  runner.register_rule(std::make_shared<EveryStepRule>());
  EXPECT_THROW(runner.register_rule(std::make_shared<EveryStepRule>()), std::invalid_argument);
  EXPECT_THROW(runner.register_rule(std::make_shared<HardcodedHLQRule>()), std::invalid_argument);
  EXPECT_THROW(runner.register_rule(std::make_shared<EveryStepRule>("")), std::invalid_argument);
  EXPECT_THROW(runner.register_rule(nullptr), std::invalid_argument);
  // Seven built-in rules and the one accepted registration: the refused ones left nothing behind.
  EXPECT_EQ(runner.rules().size(), 8u);
}

TEST(LintRunner, DisablingAndSeverityOverrides) {
  const auto job = parse_jcl(kJob);
  const LintConfig config{.disabled_rules = {"JCL-LINT-004", "JCL-LINT-005"},
                          .severity_overrides = {{"JCL-LINT-001", ErrorSeverity::ERROR}}};
  const auto report = lint_job(*job, config);
  ASSERT_EQ(codes_of(report), (Strings{"JCL-LINT-001"}));
  EXPECT_EQ(report.findings[0].severity, ErrorSeverity::ERROR);
  EXPECT_EQ(report.findings[0].dd_name, "D");
}

TEST(LintRunner, StopsPullingARulePastTheBound) {
  LintRunner runner;
  auto rule = std::make_shared<EveryStepRule>();
  runner.register_rule(rule);
  const auto job = parse_jcl(kJob);
  // With the built-in findings for this deck switched off, only the user rule can fill the report
  // or be truncated.
  LintConfig config{.disabled_rules = {"JCL-LINT-001", "JCL-LINT-004", "JCL-LINT-005"},
                    .max_findings_per_rule = 1};
  const auto report = runner.run(*job, config);
  EXPECT_EQ(codes_of(report), (Strings{"SITE-001"}));
  EXPECT_EQ(report.truncated_rules, (Strings{"SITE-001"}));
  EXPECT_EQ(rule->pulled, 2);  // the one taken and the one that showed there were more

  // The rule object is shared with the runner and its counter would otherwise carry on from the
  // first run.
  rule->pulled = 0;
  config.max_findings_per_rule = 3;  // exactly as many as there are
  const auto full = runner.run(*job, config);
  EXPECT_EQ(full.findings.size(), 3u);
  // Reaching the bound is not truncation: the fourth pull finds the sequence at its end, so
  // nothing was left out.
  EXPECT_TRUE(full.truncated_rules.empty());
}

}  // namespace
}  // namespace corvane
