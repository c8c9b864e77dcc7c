// corvane compiler profile: the language, source, copy library and object output of a compile step.
//
//   // //COB     EXEC PGM=IGYCRCTL
//   // //SYSIN   DD *            (the COBOL source)
//   // //SYSLIB  DD DSN=PAY.COPYLIB,DISP=SHR
//   // //SYSLIN  DD DSN=&&OBJ,DISP=(NEW,PASS)
//   corvane::ProgramAnalysis a = corvane::CompilerProfile{}.analyze(*step);
//   // a.notes:   "source: in-stream SYSIN", "copy/include library: PAY.COPYLIB",
//   //            "object output (SYSLIN): &&OBJ"
//   // a.summary: "COBOL compile (IGYCRCTL): 3 relevant DD(s)"
//
// A compiler's control is the source itself: the profile parses no language,
// it only says which of SYSIN, SYSLIB, SYSLIN and SYSPUNCH name what.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <utility>

#include "corvane/program_profiles/base.hpp"

namespace corvane {

namespace detail {
/// The compilers a job runs directly, each with the language it translates;
/// an entry added here adds a program name to the profile.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> COMPILER_LABELS{{
    {"IGYCRCTL", "COBOL"},
    {"IEL1CL", "PL/I"},
    {"IBMZPLI", "PL/I"},
    {"ASMA90", "Assembler"},
}};
}  // namespace detail

/// IGYCRCTL, IEL1CL, IBMZPLI, ASMA90: the source, library and object DDs.
class CompilerProfile final : public ProgramProfile {
 public:
  static constexpr std::array<std::string_view, detail::COMPILER_LABELS.size()> PROGRAM_NAMES = [] {
    std::array<std::string_view, detail::COMPILER_LABELS.size()> names{};
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = detail::COMPILER_LABELS[i].first;
    return names;
  }();
  std::span<const std::string_view> program_names() const noexcept override { return PROGRAM_NAMES; }
  [[nodiscard]]
  ProgramAnalysis analyze(const Step& step) const override;
};

}  // namespace corvane
