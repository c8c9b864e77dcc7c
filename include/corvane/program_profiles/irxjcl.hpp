// corvane IRXJCL profile: the REXX exec a batch REXX step runs.
//
//   // //RUNREXX EXEC PGM=IRXJCL,PARM='PAYCHECK 2026 FULL'
//   // //SYSEXEC DD DSN=PROD.REXX.EXEC,DISP=SHR
//   corvane::ProgramAnalysis a = corvane::IRXJCLProfile{}.analyze(*step);
//   // a.notes:   "exec: PAYCHECK", "args: 2026 FULL", "SYSEXEC library: PROD.REXX.EXEC"
//   // a.summary: "IRXJCL: runs REXX exec PAYCHECK"
//   // a.invoked_programs: "PAYCHECK"
//
// The exec is the first word of PARM and the rest is its argument string; its
// source lies in the SYSEXEC libraries, which are not read.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "corvane/program_profiles/base.hpp"

namespace corvane {

/// IRXJCL: the exec name and arguments of PARM and the SYSEXEC library.
class IRXJCLProfile final : public ProgramProfile {
 public:
  static constexpr std::array<std::string_view, 1> PROGRAM_NAMES{"IRXJCL"};
  std::span<const std::string_view> program_names() const noexcept override { return PROGRAM_NAMES; }
  [[nodiscard]]
  ProgramAnalysis analyze(const Step& step) const override;
};

}  // namespace corvane
