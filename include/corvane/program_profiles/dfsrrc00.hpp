// corvane IMS region controller profile: the region type, application program and PSB of an IMS step.
//
//   // //G EXEC PGM=DFSRRC00,PARM='BMP,PAYUPDT,PAYPSB'
//   corvane::ProgramAnalysis a = corvane::DFSRRC00Profile{}.analyze(*step);
//   // a.notes:   "IMS region type: BMP", "application program: PAYUPDT", "PSB: PAYPSB"
//   // a.summary: "IMS BMP step running PAYUPDT"
//
// The first three comma-delimited sub-parameters of PARM are read as written,
// upper-cased; region options after them are not read.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "corvane/program_profiles/base.hpp"

namespace corvane {

/// DFSRRC00, DFSRRC02: the region type, application program and PSB of PARM.
class DFSRRC00Profile final : public ProgramProfile {
 public:
  static constexpr std::array<std::string_view, 2> PROGRAM_NAMES{"DFSRRC00", "DFSRRC02"};
  std::span<const std::string_view> program_names() const noexcept override { return PROGRAM_NAMES; }
  [[nodiscard]]
  ProgramAnalysis analyze(const Step& step) const override;
};

}  // namespace corvane
