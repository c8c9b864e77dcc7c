// corvane copy-utility profiles: IEBGENER, IEBCOPY and ICEGENER copy SYSUT1 to SYSUT2.
//
//   // //SYSUT1 DD DSN=PAY.MASTER,DISP=SHR
//   // //SYSUT2 DD DSN=PAY.BACKUP,DISP=(NEW,CATLG,DELETE)
//   corvane::ProgramAnalysis a = corvane::IEBGENERProfile{}.analyze(*step);
//   // a.notes:   "reads PAY.MASTER", "writes PAY.BACKUP"
//   // a.summary: "IEBGENER: copy SYSUT1 -> SYSUT2"
//   // a.dataset_events: SYSUT1 OPEN_SHARED SHR, SYSUT2 ALLOCATE NEW
//
// IEBGENER and ICEGENER read no control statement. IEBCOPY reads the DDs its
// COPY statements name (OUTDD=/O=, INDD=/I=) and the members of SELECT and
// EXCLUDE, and copies SYSUT1 to SYSUT2 when no statement names a DD. A DD
// that is written gives the event of its DISP status (ALLOCATE for NEW or
// none, OPEN_EXCLUSIVE for OLD, OPEN_SHARED for SHR, EXTEND for MOD); a DD
// without a dataset is noted for what it is (PATH=, SYSOUT=, DUMMY, in-stream
// data).
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "corvane/program_profiles/base.hpp"

namespace corvane {

/// IEBGENER: the copy from SYSUT1 to SYSUT2.
class IEBGENERProfile final : public ProgramProfile {
 public:
  static constexpr std::array<std::string_view, 1> PROGRAM_NAMES{"IEBGENER"};
  std::span<const std::string_view> program_names() const noexcept override { return PROGRAM_NAMES; }
  [[nodiscard]]
  ProgramAnalysis analyze(const Step& step) const override;
};

/// IEBCOPY: the copy between the DDs its COPY statements name, else from
/// SYSUT1 to SYSUT2.
class IEBCOPYProfile final : public ProgramProfile {
 public:
  static constexpr std::array<std::string_view, 1> PROGRAM_NAMES{"IEBCOPY"};
  std::span<const std::string_view> program_names() const noexcept override { return PROGRAM_NAMES; }
  [[nodiscard]]
  ProgramAnalysis analyze(const Step& step) const override;
};

/// ICEGENER: the copy from SYSUT1 to SYSUT2.
class ICEGENERProfile final : public ProgramProfile {
 public:
  static constexpr std::array<std::string_view, 1> PROGRAM_NAMES{"ICEGENER"};
  std::span<const std::string_view> program_names() const noexcept override { return PROGRAM_NAMES; }
  [[nodiscard]]
  ProgramAnalysis analyze(const Step& step) const override;
};

}  // namespace corvane
