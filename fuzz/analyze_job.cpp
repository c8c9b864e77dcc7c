// Fuzz target: the program profiles over every step of a parsed job and of
// its explosion (job_input.hpp).
#include "corvane/program_profiles/dispatch.hpp"

#include "job_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto input = corvane::fuzzing::split_sections(corvane::fuzzing::as_text(data, size));
  const auto job = corvane::fuzzing::parse_with_members(input);
  if (!job) return 0;
  const auto exploded = corvane::fuzzing::explode_or_null(*job, input);
  for (const auto& one : {job, exploded}) {
    if (!one) continue;
    for (const auto& [step, analysis] : corvane::analyze_job(*one)) {
      FUZZ_CHECK(step != nullptr);
      FUZZ_CHECK(analysis.summary.find('\n') == std::string::npos);  // one line
    }
  }
  return 0;
}
