// Copy-utility profiles: IEBGENER, IEBCOPY and ICEGENER.
#include "corvane/program_profiles/iebgener.hpp"

#include "program_profiles/profile_support.hpp"

namespace corvane {

namespace {

// What the three copy utilities share: the copy from SYSUT1 to SYSUT2.
ProgramAnalysis _copy_utility_analysis(const Step& step, std::string_view program) {
  std::vector<std::string> notes;
  std::vector<DatasetEvent> events = profiles::copy_flow_events(step, &notes);
  std::string summary = profiles::summarize(program, !events.empty(), "copy SYSUT1 -> SYSUT2", "(no SYSUT1/SYSUT2)");
  return profiles::make_analysis(std::string(program), step, std::move(summary), std::move(notes), std::move(events));
}

}  // namespace

ProgramAnalysis IEBGENERProfile::analyze(const Step& step) const {
  return _copy_utility_analysis(step, PROGRAM_NAMES[0]);
}

ProgramAnalysis IEBCOPYProfile::analyze(const Step& step) const {
  return _copy_utility_analysis(step, PROGRAM_NAMES[0]);
}

ProgramAnalysis ICEGENERProfile::analyze(const Step& step) const {
  return _copy_utility_analysis(step, PROGRAM_NAMES[0]);
}

}  // namespace corvane
