// corvane DB2 batch SQL processor profile: the programs and SQL of a DSNTEP2, DSNTEP4 or DSNTIAD step.
//
//   // //SYSIN DD *
//   //   SELECT * FROM PAY.EMPLOYEE;
//   //   GRANT SELECT ON PAY.EMPLOYEE TO AUDIT;
//   corvane::ProgramAnalysis a = corvane::DB2BatchProfile{}.analyze(*step);
//   // a.notes:   "embedded SQL: DCL, DML"
//   // a.summary: "DSNTEP2: 1 DB2 batch operations"
//
// Reads the in-stream data of SYSTSIN and then SYSIN, as the TSO batch
// profile does.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "corvane/program_profiles/base.hpp"

namespace corvane {

/// DSNTEP2, DSNTEP4, DSNTIAD: the invoked programs and the embedded SQL.
class DB2BatchProfile final : public ProgramProfile {
 public:
  static constexpr std::array<std::string_view, 3> PROGRAM_NAMES{"DSNTEP2", "DSNTEP4", "DSNTIAD"};
  std::span<const std::string_view> program_names() const noexcept override { return PROGRAM_NAMES; }
  [[nodiscard]]
  ProgramAnalysis analyze(const Step& step) const override;
};

}  // namespace corvane
