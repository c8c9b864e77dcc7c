// corvane binder profile: what a link-edit step includes and builds.
//
//   // //LKED    EXEC PGM=IEWL
//   // //SYSLMOD DD DSN=PAY.LOADLIB,DISP=SHR
//   // //SYSIN   DD *
//   //   INCLUDE OBJLIB(MAIN)
//   //   INCLUDE OBJLIB(SUBR)
//   //   ENTRY MAIN
//   //   NAME PAYROLL(R)
//   corvane::ProgramAnalysis a = corvane::BinderProfile{}.analyze(*step);
//   // a.notes:   "INCLUDE OBJLIB, OBJLIB", "ENTRY MAIN", "NAME PAYROLL",
//   //            "output module: PAY.LOADLIB"
//   // a.summary: "IEWL: link-edits 2 object module(s)"
//
// A shallow scan: each recognised statement gives the leading name of its
// operand field, and no syntax is checked. The control statements are the
// in-stream data of SYSIN or, when SYSIN has none, of SYSLIN.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "corvane/program_profiles/base.hpp"

namespace corvane {

/// IEWL, HEWL: INCLUDE, ENTRY, NAME, LIBRARY and ALIAS statements and the
/// SYSLMOD output library.
class BinderProfile final : public ProgramProfile {
 public:
  static constexpr std::array<std::string_view, 2> PROGRAM_NAMES{"IEWL", "HEWL"};
  std::span<const std::string_view> program_names() const noexcept override { return PROGRAM_NAMES; }
  [[nodiscard]]
  ProgramAnalysis analyze(const Step& step) const override;
};

}  // namespace corvane
