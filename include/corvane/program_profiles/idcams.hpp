// corvane IDCAMS profile: the catalog changes and commands of an Access Method Services step.
//
//   // //SYSIN DD *
//   //   DELETE PAY.OLD PURGE
//   //   DEFINE CLUSTER (NAME(PAY.NEW) INDEXED)
//   corvane::ProgramAnalysis a = corvane::IDCAMSProfile{}.analyze(*step);
//   // a.notes:   "IDCAMS DELETE PAY.OLD", "IDCAMS DEFINE CLUSTER PAY.NEW"
//   // a.summary: "IDCAMS: 2 dataset mutations, 2 commands"
//   // a.dataset_events: a DELETE and an ALLOCATE event on the SYSIN DD
//
// A command counts where its keyword, or an abbreviation IDCAMS accepts (DEL,
// DEF, ALT, LISTC; CL, GENERATIONDATAGROUP, ALTERNATEINDEX, NVSAM, UCAT for
// the objects), is the first word of a record of the SYSIN in-stream data that
// does not continue the record before (one ending in "-" or "+", except after
// THEN, ELSE or DO). Its operands run over its continued records up to the
// next command: a DEFINE's name comes from its own NAME( operand, and a DELETE
// names every entry of a parenthesised list.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "corvane/program_profiles/base.hpp"

namespace corvane {

/// IDCAMS: one event and one note per DELETE and DEFINE, a note per ALTER,
/// one note for any REPRO and one for any LISTCAT.
class IDCAMSProfile final : public ProgramProfile {
 public:
  static constexpr std::array<std::string_view, 1> PROGRAM_NAMES{"IDCAMS"};
  std::span<const std::string_view> program_names() const noexcept override { return PROGRAM_NAMES; }
  [[nodiscard]]
  ProgramAnalysis analyze(const Step& step) const override;
};

}  // namespace corvane
