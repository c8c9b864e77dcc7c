// Synthetic JCL for benchmarks: realistic job streams of a chosen size.
//
//   std::string text = corvane::bench::generate_jcl(1 << 20, 42);   // about 1 MiB
//
// The text holds jobs with JCLLIB and SET statements, EXEC statements with
// PARM and COND, DD statements with DISP, SPACE and DCB lists spread over
// continuation records, IF/THEN/ELSE blocks, procedure calls with override
// DDs, comments and in-stream data ended by "/*". Records end with LF and hold
// no sequence numbers. The same size and seed always give the same text.
//
// `JclFeatures` adds what a whole-parse benchmark wants besides: OUTPUT
// statements with DD OUTPUT=*.name references (some naming nothing), more JES2
// statements and JES3 //*ROUTE XEQ comments, an inline PROC/PEND definition
// with symbolic parameters, SET chains, and card images with sequence numbers.
// With no feature asked for, the text is the same as before the features existed.
// `sql_instream` (not in kAllFeatures) puts SQL in some in-stream data, for the
// SQL-detection benchmarks. `utility_control` (not in kAllFeatures either)
// makes most steps run an IBM dataset utility with its control statements and
// its SYSUT1/SYSUT2 DDs, for the program-profile benchmarks; `tool_control`
// (nor this one) makes most steps run a driver or tool (TSO and DB2 batch,
// IRXJCL, IMS, compilers, the binder, sort, ICETOOL, FTP) with its control
// statements, PARM and DDs. `long_instream` (nor this one) makes the decks
// data-heavy: the in-stream data outweighs the statements. `latin1_bytes` (nor
// this one) puts a byte of 0x80 or above (a Latin-1 ¬, §, ä ...) in every
// comment record and a fourth of the in-stream records: a text that is not
// UTF-8, read as Latin-1.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::bench {

/// Optional content of the generated text; every feature is off by default.
struct JclFeatures {
  bool output_statements = false;  ///< OUTPUT statements and DD OUTPUT=*.name references
  bool jes_statements = false;     ///< /*ROUTE, /*NOTIFY, /*PRIORITY, /*MESSAGE and //*ROUTE XEQ
  bool inline_procedure = false;   ///< a PROC/PEND definition per job, called by the PROC steps
  bool set_chains = false;         ///< SET values that refer to earlier and later SET symbols
  bool sequence_numbers = false;   ///< statement records padded to 72 columns plus columns 73-80
  bool sql_instream = false;       ///< some in-stream data holds SQL statements, comments and EXEC SQL
  bool utility_control = false;    ///< most steps run IDCAMS, IEHPROGM, IEBGENER ... with their control statements
  bool tool_control = false;       ///< most steps run IKJEFT01, DSNTEP2, SORT, IEWL ... with their control statements
  bool long_instream = false;      ///< in-stream data of 40 to 200 records instead of 1 to 6: a data-heavy deck
  bool latin1_bytes = false;       ///< a Latin-1 byte of 0x80 or above in each comment record and a fourth of the data records
};

/// A JCL text of about `approx_bytes` bytes (whole jobs, so a little more).
std::string generate_jcl(std::size_t approx_bytes, unsigned seed);

/// The same with the optional content of `features`.
std::string generate_jcl(std::size_t approx_bytes, unsigned seed, const JclFeatures& features);

/// One job of `blocks` IF/THEN/ELSE blocks, each after a step of its own, whose
/// conditions test earlier steps' return codes, abends and RUN, RC without a
/// step name, and now and then can never be true or never be false; one block
/// in ten holds an IF repeating its condition. Steps are named STEPnnn.
std::string generate_conditional_job(std::size_t blocks, unsigned seed);

/// Every optional feature switched on: the text a whole-parse benchmark reads.
inline constexpr JclFeatures kAllFeatures{.output_statements = true,
                                          .jes_statements = true,
                                          .inline_procedure = true,
                                          .set_chains = true,
                                          .sequence_numbers = true};

}  // namespace corvane::bench
