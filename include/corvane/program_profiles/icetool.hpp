// corvane ICETOOL profile: the operators of a DFSORT ICETOOL step with their FROM and TO DDs.
//
//   // //TOOLIN DD *
//   //   COPY FROM(IN1) TO(OUT1)
//   //   SORT FROM(IN) TO(OUT) USING(CTL1)
//   //   COUNT FROM(IN)
//   corvane::ProgramAnalysis a = corvane::ICETOOLProfile{}.analyze(*step);
//   // a.notes:   "COPY FROM(IN1) TO(OUT1)", "SORT FROM(IN) TO(OUT)", "COUNT FROM(IN)"
//   // a.summary: "ICETOOL: 3 operator(s)"
//
// The operators come from TOOLIN's in-stream data, or SYSIN's when TOOLIN has
// none. An operator counts as the first word of a line; its FROM and TO
// operands are read from that line only.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "corvane/program_profiles/base.hpp"

namespace corvane {

/// ICETOOL: one note per operator statement.
class ICETOOLProfile final : public ProgramProfile {
 public:
  static constexpr std::array<std::string_view, 1> PROGRAM_NAMES{"ICETOOL"};
  std::span<const std::string_view> program_names() const noexcept override { return PROGRAM_NAMES; }
  [[nodiscard]]
  ProgramAnalysis analyze(const Step& step) const override;
};

}  // namespace corvane
