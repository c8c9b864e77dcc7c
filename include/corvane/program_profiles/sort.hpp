// corvane sort profile: the kinds of control statement and the datasets of a DFSORT step.
//
//   // //SORTIN  DD DSN=PAY.EXTRACT,DISP=SHR
//   // //SORTOUT DD DSN=PAY.SORTED,DISP=(NEW,CATLG)
//   // //SYSIN   DD *
//   //   SORT FIELDS=(1,9,CH,A)
//   //   OMIT COND=(10,1,CH,EQ,C'X')
//   corvane::ProgramAnalysis a = corvane::SortProfile{}.analyze(*step);
//   // a.notes:   "SORT FIELDS", "OMIT filter", "input: PAY.EXTRACT", "output: PAY.SORTED"
//   // a.summary: "SORT: sort/merge with 4 control clauses"
//
// A shallow scan: it tells that a kind of statement is present anywhere in
// SYSIN, and reads neither the sort keys nor the filter conditions.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "corvane/program_profiles/base.hpp"

namespace corvane {

/// SORT, DFSORT, ICEMAN, SORTD: sort or merge, filters and reformatting, and
/// the SORTIN and SORTOUT datasets.
class SortProfile final : public ProgramProfile {
 public:
  static constexpr std::array<std::string_view, 4> PROGRAM_NAMES{"SORT", "DFSORT", "ICEMAN", "SORTD"};
  std::span<const std::string_view> program_names() const noexcept override { return PROGRAM_NAMES; }
  [[nodiscard]]
  ProgramAnalysis analyze(const Step& step) const override;
};

}  // namespace corvane
