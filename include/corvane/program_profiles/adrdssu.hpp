// corvane ADRDSSU profile: the DFSMSdss commands of a step and their dataset filters.
//
//   // //SYSIN DD *
//   //   DUMP DATASET(INCLUDE(PAY.MASTER PAY.HIST)) OUTDDNAME(TAPE)
//   corvane::ProgramAnalysis a = corvane::ADRDSSUProfile{}.analyze(*step);
//   // a.notes:   "DUMP DATASET(INCLUDE(PAY.MASTER PAY.HIST))"
//   // a.summary: "ADRDSSU: 1 command(s)"
//
// A command counts where its keyword is the first word of a record that does
// not continue the record before (one ending in "-" or "+"); everything up to
// the next command belongs to it, continuation records included.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "corvane/program_profiles/base.hpp"

namespace corvane {

/// ADRDSSU: one note per DUMP, RESTORE, COPY, RELEASE, COMPRESS, DEFRAG,
/// CONVERTV or PRINT command, with its DATASET(INCLUDE(...)) list.
class ADRDSSUProfile final : public ProgramProfile {
 public:
  static constexpr std::array<std::string_view, 1> PROGRAM_NAMES{"ADRDSSU"};
  std::span<const std::string_view> program_names() const noexcept override { return PROGRAM_NAMES; }
  [[nodiscard]]
  ProgramAnalysis analyze(const Step& step) const override;
};

}  // namespace corvane
