// corvane IEBUPDTE profile: the member operations of an update step.
//
//   // //SYSIN DD DATA
//   // ./ ADD NAME=PAYROLL,LIST=ALL
//   // ... data records ...
//   corvane::ProgramAnalysis a = corvane::IEBUPDTEProfile{}.analyze(*step);
//   // a.notes:   "ADD NAME=PAYROLL"
//   // a.summary: "IEBUPDTE: 1 member operation(s)"
//   // a.dataset_events: SYSUT1 read shared, SYSUT2 as its DISP says, where present
//
// A change-control statement counts only where "./" begins its line.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "corvane/program_profiles/base.hpp"

namespace corvane {

/// IEBUPDTE: one note per ./ ADD, CHANGE, REPL or NUMBER statement; SYSUT1 and
/// SYSUT2 as events.
class IEBUPDTEProfile final : public ProgramProfile {
 public:
  static constexpr std::array<std::string_view, 1> PROGRAM_NAMES{"IEBUPDTE"};
  std::span<const std::string_view> program_names() const noexcept override { return PROGRAM_NAMES; }
  [[nodiscard]]
  ProgramAnalysis analyze(const Step& step) const override;
};

}  // namespace corvane
