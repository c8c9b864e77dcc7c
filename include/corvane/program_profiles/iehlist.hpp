// corvane IEHLIST profile: the VTOC and directory listings of a step.
//
//   // //SYSIN DD *
//   //   LISTVTOC FORMAT,VOL=SYSDA=WORK01
//   //   LISTPDS DSNAME=SYS1.LINKLIB,VOL=SYSDA=SYSRES
//   corvane::ProgramAnalysis a = corvane::IEHLISTProfile{}.analyze(*step);
//   // a.notes:   "LISTVTOC VOL=SYSDA=WORK01", "LISTPDS DSNAME=SYS1.LINKLIB"
//   // a.summary: "IEHLIST: 2 listing command(s)"
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "corvane/program_profiles/base.hpp"

namespace corvane {

/// IEHLIST: LISTVTOC with its volume, LISTPDS with its dataset, LISTDG.
class IEHLISTProfile final : public ProgramProfile {
 public:
  static constexpr std::array<std::string_view, 1> PROGRAM_NAMES{"IEHLIST"};
  std::span<const std::string_view> program_names() const noexcept override { return PROGRAM_NAMES; }
  [[nodiscard]]
  ProgramAnalysis analyze(const Step& step) const override;
};

}  // namespace corvane
