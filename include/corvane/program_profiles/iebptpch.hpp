// corvane IEBPTPCH profile: what a print or punch step prints.
//
//   // //SYSUT1 DD DSN=PAY.SOURCE,DISP=SHR
//   // //SYSIN  DD *
//   //   PRINT TYPORG=PO,MAXNAME=1
//   //   MEMBER NAME=PAYROLL
//   corvane::ProgramAnalysis a = corvane::IEBPTPCHProfile{}.analyze(*step);
//   // a.notes:   "PRINT", "MEMBER PAYROLL", "reads PAY.SOURCE"
//   // a.summary: "IEBPTPCH: 3 control clause(s)"
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "corvane/program_profiles/base.hpp"

namespace corvane {

/// IEBPTPCH: the mode, the members, TITLE and RECORD, and the SYSUT1 dataset.
class IEBPTPCHProfile final : public ProgramProfile {
 public:
  static constexpr std::array<std::string_view, 1> PROGRAM_NAMES{"IEBPTPCH"};
  std::span<const std::string_view> program_names() const noexcept override { return PROGRAM_NAMES; }
  [[nodiscard]]
  ProgramAnalysis analyze(const Step& step) const override;
};

}  // namespace corvane
