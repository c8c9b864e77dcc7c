// Synthetic JCL for benchmarks: realistic job streams of a chosen size.
//
//   std::string text = corvane::bench::generate_jcl(1 << 20, 42);   // about 1 MiB
//
// The text holds jobs with JCLLIB and SET statements, EXEC statements with
// PARM and COND, DD statements with DISP, SPACE and DCB lists spread over
// continuation records, IF/THEN/ELSE blocks, procedure calls with override
// DDs, comments and in-stream data ended by "/*". Records end with LF and hold
// no sequence numbers. The same size and seed always give the same text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::bench {

/// A JCL text of about `approx_bytes` bytes (whole jobs, so a little more).
std::string generate_jcl(std::size_t approx_bytes, unsigned seed);

/// The records of `text`: split at LF, a CR before the LF dropped.
std::vector<std::string_view> split_records(std::string_view text);

}  // namespace corvane::bench
