// Copy-utility profiles: IEBGENER, IEBCOPY and ICEGENER.
#include "corvane/program_profiles/iebgener.hpp"

#include <array>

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

constexpr std::array<std::string_view, 1> kIebgener{"IEBGENER"};
constexpr std::array<std::string_view, 1> kIebcopy{"IEBCOPY"};
constexpr std::array<std::string_view, 1> kIcegener{"ICEGENER"};

}  // namespace

std::span<const std::string_view> IEBGENERProfile::program_names() const noexcept { return kIebgener; }
ProgramAnalysis IEBGENERProfile::analyze(const Step& step) const { return _copy_utility_analysis(step, "IEBGENER"); }

std::span<const std::string_view> IEBCOPYProfile::program_names() const noexcept { return kIebcopy; }
ProgramAnalysis IEBCOPYProfile::analyze(const Step& step) const { return _copy_utility_analysis(step, "IEBCOPY"); }

std::span<const std::string_view> ICEGENERProfile::program_names() const noexcept { return kIcegener; }
ProgramAnalysis ICEGENERProfile::analyze(const Step& step) const { return _copy_utility_analysis(step, "ICEGENER"); }

}  // namespace corvane
