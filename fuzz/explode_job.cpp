// Fuzz target: procedure explosion of a parsed job, its procedures inline and
// from the input's sections (job_input.hpp), under a small step limit and
// under the default limits; and of the job parsed without loading, its
// procedures read from the sections written as library files under the base
// that parse was given (the explosion's own INCLUDE allowance and member cap).
#include "corvane/explosion/audit.hpp"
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

  corvane::ParseOptions from_disk = corvane::fuzzing::parse_options();
  from_disk.proc_base_path = corvane::fuzzing::disk_libraries(input);
  from_disk.enable_external_procs = false;
  from_disk.max_include_splices = corvane::fuzzing::FUZZ_FOCUSED_INCLUDE_SPLICES;
  from_disk.max_included_bytes = corvane::fuzzing::FUZZ_FOCUSED_INCLUDED_BYTES;
  try {
    const auto parsed = corvane::parse_jcl(input.job, from_disk);
    if (corvane::iter_execution_steps(parsed->steps).size() > corvane::fuzzing::FUZZ_MAX_JOB_STEPS) return 0;
    const auto exploded = corvane::explode_job(
        *parsed, {.max_steps = small,
                  .max_include_splices = corvane::fuzzing::FUZZ_FOCUSED_INCLUDE_SPLICES,
                  .max_included_bytes = corvane::fuzzing::FUZZ_FOCUSED_INCLUDED_BYTES,
                  .max_procedure_bytes = std::size_t{1} << 12});
    FUZZ_CHECK(corvane::iter_execution_steps(exploded->steps).size() <= static_cast<std::size_t>(small));
    (void)corvane::dump_job(*exploded);
  } catch (const corvane::JCLError&) {
  }
  return 0;
}
