// Fuzz target: every lint rule over a parsed job and its explosion
// (job_input.hpp), with the default configuration and with a tight one.
#include "corvane/lint/runner.hpp"

#include <map>

#include "job_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const corvane::LintRunner runner;
  const auto input = corvane::fuzzing::split_sections(corvane::fuzzing::as_text(data, size));
  const auto job = corvane::fuzzing::parse_with_members(input);
  if (!job) return 0;
  const auto exploded = corvane::fuzzing::explode_or_null(*job, input);
  const corvane::LintConfig configs[] = {
      {},
      {.critical_dataset_patterns = {"PROD", "", "&"}, .max_findings_per_rule = 2},
  };
  for (const auto& config : configs) {
    for (const auto& one : {job, exploded}) {
      if (!one) continue;
      const auto report = runner.run(*one, config);
      std::map<std::string, std::size_t> per_rule;
      for (const auto& finding : report.findings) {
        FUZZ_CHECK(++per_rule[finding.code] <= config.max_findings_per_rule);
      }
    }
  }
  return 0;
}
