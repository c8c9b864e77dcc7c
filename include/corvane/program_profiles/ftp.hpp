// corvane FTP profile: the host, user, transfers and mode of a batch FTP step, passwords masked.
//
//   // //SYSIN DD *
//   //   OPEN ftp.example.com 21
//   //   USER payops s3cret
//   //   BINARY
//   //   PUT 'PAY.EXTRACT' extract.dat
//   corvane::ProgramAnalysis a = corvane::FTPProfile{}.analyze(*step);
//   // a.notes:       "OPEN ftp.example.com", "USER payops", "PUT 'PAY.EXTRACT'", "BINARY"
//   // a.summary:     "FTP: 4 subcommand(s)"
//   // a.raw_control: the SYSIN text with "USER payops ********"
//
// No password reaches the analysis: `raw_control` masks, with eight
// asterisks, what follows the user id of every USER (or QUOTE USER) subcommand
// (or, when the user id stands alone, the next non-blank record), the operand
// of every PASS (or QUOTE PASS) subcommand, and the password records of a
// login made of bare records (host, user id, password) at the start of the
// text or after an OPEN: the record after a user id that stands alone is the
// password whatever its first word. A host in the EXEC PARM makes the first
// record the user id; without one the first record may be either, and both
// readings are masked. A lone CR ends a record as LF does. Where a record
// might hold a password, it is masked, and the notes are read from the masked
// text, so no password becomes a note.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "corvane/program_profiles/base.hpp"

namespace corvane {

/// FTP: the first OPEN and USER, every PUT, GET, MPUT and MGET, the first mode.
class FTPProfile final : public ProgramProfile {
 public:
  static constexpr std::array<std::string_view, 1> PROGRAM_NAMES{"FTP"};
  std::span<const std::string_view> program_names() const noexcept override { return PROGRAM_NAMES; }
  [[nodiscard]]
  ProgramAnalysis analyze(const Step& step) const override;
};

/// `control` (FTP client input) with every password replaced by "********":
/// the `raw_control` of the FTP profile for a step whose PARM names no host.
/// Records and line ends stay as they are; where two masked parts overlap, one
/// run of asterisks stands for both.
std::string mask_ftp_passwords(std::string_view control);

}  // namespace corvane
