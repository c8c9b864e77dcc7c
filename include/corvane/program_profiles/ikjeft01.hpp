// corvane TSO batch profile: the DSN subsystems, binds, programs and SQL of an IKJEFT01 step.
//
//   // //SYSTSIN DD *
//   //   DSN SYSTEM(DB2P)
//   //   RUN PROGRAM(PAYRPT) PLAN(PAYPLAN)
//   //   END
//   corvane::ProgramAnalysis a = corvane::IKJEFT01Profile{}.analyze(*step);
//   // a.notes:   "DSN SYSTEM(DB2P)", "RUN PROGRAM(PAYRPT)"
//   // a.summary: "IKJEFT01: 2 TSO/DSN commands"
//   // a.invoked_programs: "PAYRPT"
//
// The control text is the in-stream data of SYSTSIN and then SYSIN; a SYSTSIN
// that names a dataset is not read. When SYSTSIN runs FTP, the FTP client's
// input (the records after the FTP command, and SYSIN) has its passwords
// masked as the FTP profile masks them, and the notes are read from the masked
// text.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "corvane/program_profiles/base.hpp"

namespace corvane {

/// IKJEFT01, IKJEFT1A, IKJEFT1B: one note per DSN SYSTEM(...), one for any
/// BIND PACKAGE or BIND PLAN, then the invoked programs and the embedded SQL.
class IKJEFT01Profile final : public ProgramProfile {
 public:
  static constexpr std::array<std::string_view, 3> PROGRAM_NAMES{"IKJEFT01", "IKJEFT1A", "IKJEFT1B"};
  std::span<const std::string_view> program_names() const noexcept override { return PROGRAM_NAMES; }
  [[nodiscard]]
  ProgramAnalysis analyze(const Step& step) const override;
};

}  // namespace corvane
