// corvane job dump: a canonical text form of a parsed or exploded job.
//
//   std::cout << corvane::dump_job(*job);
//   // JOB PAYROLL line=1 CLASS=A ...
//   //   STEP EXTRACT line=12 PGM=PAYEXTR PARM=MODE=FULL
//   //     DD STEPLIB line=14 DSN=PROD.PAY.LOADLIB DISP=SHR
//
// One line per statement, indented by nesting, parameters in dictionary
// order; a statement read from an INCLUDE member shows it after its line
// ("DD OUT line=3 member=DEFS"). Tests compare whole dumps; the example
// program prints one.
#pragma once

#include <string>

#include "corvane/model/model.hpp"

namespace corvane {

/// The parameters of a dictionary as "KEY=value" words: lists as (A,B),
/// flags as the bare key, positional operands as their value.
std::string dump_parameters(const ParamDict& parameters);

/// The canonical dump of `job`.
std::string dump_job(const Job& job);

}  // namespace corvane
