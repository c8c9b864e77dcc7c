// Fuzz target: procedure explosion of a parsed job, its procedures inline and
// from the input's sections (job_input.hpp), under a small step limit and
// under the default limits.
#include "corvane/explosion/explosion.hpp"

#include "corvane/model/dump.hpp"
#include "job_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto input = corvane::fuzzing::split_sections(corvane::fuzzing::as_text(data, size));
  const auto job = corvane::fuzzing::parse_with_members(input);
  if (!job) return 0;
  const std::string before = corvane::dump_job(*job);
  const auto loader = corvane::fuzzing::procedure_loader(*job, input);
  constexpr int small = 20;
  const corvane::ExplodeOptions runs[] = {
      {.proc_loader = loader, .max_steps = small},
      {.proc_loader = loader},
      {.max_steps = small},  // the job's own loader chain
  };
  for (const auto& options : runs) {
    try {
      const auto exploded = corvane::explode_job(*job, options);
      FUZZ_CHECK(exploded != nullptr);
      if (options.max_steps > 0) {
        FUZZ_CHECK(corvane::iter_execution_steps(exploded->steps).size() <= static_cast<std::size_t>(small));
      }
      (void)corvane::dump_job(*exploded);
      for (const auto& record : exploded->explosion_audit) (void)record->to_dict().dump();
    } catch (const corvane::JCLError&) {
    }
  }
  FUZZ_CHECK(corvane::dump_job(*job) == before);  // the input job is never changed
  return 0;
}
