// corvane FTP input: where a step's FTP client reads its logins, and the one
// masking every printer and profile shows that input through.
//
//   // //FTPSTEP EXEC PGM=FTP,PARM='ftp.example.com (EXIT'
//   // //INPUT   DD *
//   //   payops s3cret
//   //   PUT 'PAY.EXTRACT' extract.dat
//   for (const auto& dd : step->dd_statements) {
//     if (dd->inline_data) std::cout << corvane::mask_ftp_logins(*step, dd->name, *dd->inline_data);
//   }
//   // payops ********
//   // PUT 'PAY.EXTRACT' extract.dat
//
// The batch FTP client reads its subcommands from the INPUT DD, and from SYSIN
// only when the step has no INPUT DD; run from TSO batch, the FTP command of
// SYSTSIN reads the records after it, or the step's INPUT or SYSIN DD.
// Masking replaces with eight asterisks what follows the user id of every
// USER (or QUOTE USER) subcommand (or, when the user id stands alone, the next
// non-blank record), the operand of every PASS (or QUOTE PASS) subcommand, and
// the password records of a login made of bare records (host, user id,
// password) at the start of the input or after an OPEN: the record after a
// user id that stands alone is the password whatever its first word. A host
// in the EXEC PARM (or on the TSO FTP command) makes the first record the user
// id; without one the first record may be either, and both readings are
// masked. A control character (NUL, tab) separates words as a blank does, and
// a lone CR ends a record as LF does. Records and line ends stay as they are;
// where two masked parts overlap, one run of asterisks stands for both.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corvane/model/model.hpp"

namespace corvane {

/// `control`, input of the FTP client, with every password masked. When
/// `host_given` (the host came from the PARM or a TSO FTP command) a login of
/// bare records begins with the user id; otherwise its first record may be the
/// host or the user id.
std::string mask_ftp_input(std::string_view control, bool host_given);

/// True when the EXEC PARM of `step` names the FTP host ("host [port]
/// [(options]"), so that the first record of its input is the user id. An
/// option-only PARM ("(EXIT", "-d") leaves the host to the input.
bool ftp_host_in_parm(const Step& step);

/// The DD the FTP client of a PGM=FTP step reads its subcommands from:
/// "INPUT" when the step has an INPUT DD, else "SYSIN".
std::string_view ftp_input_ddname(const Step& step);

/// `data` (the in-stream data of the step's DD `ddname`, as written or as the
/// program reads it) with every FTP login masked when the step runs the FTP
/// client: every DD of a PGM=FTP step; for a TSO batch step (IKJEFT01, 1A, 1B)
/// whose SYSTSIN runs the FTP command, SYSTSIN from each FTP command on and
/// every other DD. A procedure call's own DDs and overrides ("PSTEP.INPUT") are
/// read by a program the call does not show: INPUT is masked as FTP input, so
/// is SYSIN when a record begins with OPEN, USER or PASS, and SYSTSIN as TSO
/// input. Any other DD is `data` as it is. `program` is the program
/// the step runs, its own `program` when not given (a profile gives the one it
/// reads the step as). Every printer of in-stream data and every profile that
/// reads FTP input shows it through this function.
std::string mask_ftp_logins(const Step& step, std::string_view ddname, std::string_view data,
                            std::optional<std::string_view> program = std::nullopt);

}  // namespace corvane
