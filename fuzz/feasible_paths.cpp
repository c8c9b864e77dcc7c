// Fuzz target: return-code feasibility of the IF blocks of a parsed job and
// of its explosion (job_input.hpp). The combination budget is small so that
// no single input runs long; a block it cannot settle is listed as undecided.
#include "corvane/analysis/rc_analysis.hpp"

#include "job_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto input = corvane::fuzzing::split_sections(corvane::fuzzing::as_text(data, size));
  const auto job = corvane::fuzzing::parse_with_members(input);
  if (!job) return 0;
  const auto exploded = corvane::fuzzing::explode_or_null(*job, input);
  const corvane::FeasibilityOptions runs[] = {
      {.max_combinations = 20'000},
      {.rc_domain = {-1, 0, 4095, 4096, 1 << 30}, .include_abends = false, .max_combinations = 20'000},
  };
  for (const auto& options : runs) {
    for (const auto& one : {job, exploded}) {
      if (!one) continue;
      const auto report = corvane::compute_feasible_paths(*one, options);
      (void)report.is_empty();
    }
  }
  return 0;
}
