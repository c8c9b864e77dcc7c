// corvane IEBDG profile: the test data a step generates.
//
//   // //SYSIN DD *
//   //   DSD OUTPUT=(OUT),DDNAME=OUT
//   //   FD NAME=KEY,LENGTH=8
//   //   CREATE QUANTITY=10,REPEAT=5
//   corvane::ProgramAnalysis a = corvane::IEBDGProfile{}.analyze(*step);
//   // a.notes:   "DSD DDNAME=OUT", "FD fields: KEY", "CREATE REPEAT=5"
//   // a.summary: "IEBDG: generates test data (1 field(s))"
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "corvane/program_profiles/base.hpp"

namespace corvane {

/// IEBDG: the DSD output DDs, the FD field names and the CREATE statements.
class IEBDGProfile final : public ProgramProfile {
 public:
  static constexpr std::array<std::string_view, 1> PROGRAM_NAMES{"IEBDG"};
  std::span<const std::string_view> program_names() const noexcept override { return PROGRAM_NAMES; }
  [[nodiscard]]
  ProgramAnalysis analyze(const Step& step) const override;
};

}  // namespace corvane
