// corvane lint configuration: which rules run, at what severity, and the
// values the rules read.
//
//   corvane::LintConfig config{.critical_dataset_patterns = {"PROD."},
//                              .disabled_rules = {"JCL-LINT-002"},
//                              .severity_overrides = {{"JCL-LINT-001", corvane::ErrorSeverity::WARNING}}};
//   auto report = corvane::LintRunner().run(*job, config);
//
// Defaults: every rule enabled at its own severity, no critical datasets
// (JCL-LINT-003 reports nothing until some are named), at most 1000 findings
// pulled from one rule.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/base/errors.hpp"

namespace corvane {

/// Configuration handed to the lint runner and to every rule's check.
struct LintConfig {
  /// Texts that mark a critical dataset: each is matched, case-insensitively,
  /// as a substring of a DD's dataset name (JCL-LINT-003).
  std::vector<std::string> critical_dataset_patterns{};
  /// Codes of the rules that do not run.
  std::set<std::string, std::less<>> disabled_rules{};
  /// Code -> the severity its findings get in place of the rule's default.
  std::map<std::string, ErrorSeverity, std::less<>> severity_overrides{};
  /// The most findings the runner takes from one rule; it stops pulling there.
  std::size_t max_findings_per_rule = 1000;

  /// False when `code` is among the disabled rules.
  bool is_enabled(std::string_view code) const { return !disabled_rules.contains(code); }
  /// The override for `code`, or `default_severity`.
  ErrorSeverity severity_for(std::string_view code, ErrorSeverity default_severity) const {
    const auto it = severity_overrides.find(code);
    return it == severity_overrides.end() ? default_severity : it->second;
  }
};

}  // namespace corvane
