// corvane built-in lint rules: seven stylistic and structural checks of a job.
//
//   corvane::LintConfig config;
//   for (const auto& rule : corvane::builtin_rules())
//     for (const auto& finding : rule->check(*job, config))
//       print(finding.code, finding.line_number, finding.message);
//
// Codes: JCL-LINT-001 literal HLQ, 002 UNIT=SYSDA, 003 critical dataset
// deleted on abnormal end, 004 JOB without TIME=, 005 JOB without REGION=,
// 007 duplicate step name, 008 OUTPUT=*.name naming no OUTPUT statement.
// There is no 006. The rules read the job and change nothing.
#pragma once

#include <memory>
#include <vector>

#include "corvane/lint/base.hpp"

namespace corvane {

/// JCL-LINT-001 (INFO): a DD's dataset name has a literal high-level
/// qualifier: it holds a period and no "&".
class HardcodedHLQRule final : public LintRule {
 public:
  HardcodedHLQRule();
  [[nodiscard]]
  LintFindings check(const Job& job, const LintConfig& config) const override;
};

/// JCL-LINT-002 (INFO): a DD names the generic device group UNIT=SYSDA.
class LiteralSysdaUnitRule final : public LintRule {
 public:
  LiteralSysdaUnitRule();
  [[nodiscard]]
  LintFindings check(const Job& job, const LintConfig& config) const override;
};

/// JCL-LINT-003 (WARNING): a dataset matching one of the configuration's
/// critical patterns is allocated NEW and deleted on abnormal end.
class CriticalDatasetDeleteRule final : public LintRule {
 public:
  CriticalDatasetDeleteRule();
  [[nodiscard]]
  LintFindings check(const Job& job, const LintConfig& config) const override;
};

/// JCL-LINT-004 (INFO): the JOB statement has no TIME= parameter.
class MissingJobTimeRule final : public LintRule {
 public:
  MissingJobTimeRule();
  [[nodiscard]]
  LintFindings check(const Job& job, const LintConfig& config) const override;
};

/// JCL-LINT-005 (INFO): the JOB statement has no REGION= parameter.
class MissingJobRegionRule final : public LintRule {
 public:
  MissingJobRegionRule();
  [[nodiscard]]
  LintFindings check(const Job& job, const LintConfig& config) const override;
};

/// JCL-LINT-007 (ERROR): a step name used by an earlier step (compared exactly).
class DuplicateStepNameRule final : public LintRule {
 public:
  DuplicateStepNameRule();
  [[nodiscard]]
  LintFindings check(const Job& job, const LintConfig& config) const override;
};

/// JCL-LINT-008 (WARNING): a DD's OUTPUT=*.name names no OUTPUT statement, as
/// the parse recorded in the job's unresolved OUTPUT references.
class UndefinedOutputRefRule final : public LintRule {
 public:
  UndefinedOutputRefRule();
  [[nodiscard]]
  LintFindings check(const Job& job, const LintConfig& config) const override;
};

/// One instance of each built-in rule, in code order (001, 002, 003, 004, 005,
/// 007, 008); built on first use.
const std::vector<std::shared_ptr<const LintRule>>& builtin_rules();

}  // namespace corvane
