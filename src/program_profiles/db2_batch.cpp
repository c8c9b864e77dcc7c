// DB2 batch SQL processor profile.
#include "corvane/program_profiles/db2_batch.hpp"

#include <utility>

#include "corvane/program_profiles/invoked.hpp"
#include "program_profiles/profile_support.hpp"

namespace corvane {

// Builds the step's analysis from its control text, which yields both the invoked programs and the
// notes; the number of notes feeds the summary.
ProgramAnalysis DB2BatchProfile::analyze(const Step& step) const {
  const std::string control = collect_control_text(step);
  auto [programs, notes] = invoked_and_sql_notes(control);
  std::string program = profiles::program_or(step, "DSNTEP2");
  // Built before make_analysis takes over `program` and `notes`, since it reads both.
  std::string summary =
      profiles::count_summary(program, notes.size(), "DB2 batch operations", "with no recognised SYSIN content");
  auto analysis = profiles::make_analysis(std::move(program), step, std::move(summary), std::move(notes), {}, control);
  analysis.invoked_programs = profiles::program_names_of(programs);
  return analysis;
}

}  // namespace corvane
