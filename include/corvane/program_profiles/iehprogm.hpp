// corvane IEHPROGM profile: the catalog and VTOC maintenance of an IEHPROGM step.
//
//   // //SYSIN DD *
//   //   SCRATCH DSNAME=PAY.OLD,VOL=3390=VOL001
//   //   CATLG DSNAME=PAY.NEW,VOL=3390=VOL001
//   corvane::ProgramAnalysis a = corvane::IEHPROGMProfile{}.analyze(*step);
//   // a.notes:   "SCRATCH PAY.OLD", "CATLG PAY.NEW"
//   // a.summary: "IEHPROGM: 2 dataset mutations, 2 commands"
//
// A statement counts only where its keyword is the first word of a line of
// SYSIN and its DSNAME= stands on that same line.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "corvane/program_profiles/base.hpp"

namespace corvane {

/// IEHPROGM: SCRATCH, CATLG and UNCATLG as events and notes; RENAME, BLDG and
/// CONNECT as notes.
class IEHPROGMProfile final : public ProgramProfile {
 public:
  static constexpr std::array<std::string_view, 1> PROGRAM_NAMES{"IEHPROGM"};
  std::span<const std::string_view> program_names() const noexcept override { return PROGRAM_NAMES; }
  [[nodiscard]]
  ProgramAnalysis analyze(const Step& step) const override;
};

}  // namespace corvane
