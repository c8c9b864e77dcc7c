// corvane parse entry: JCL text into a Job.
//
//   auto job = corvane::parse_jcl(std::filesystem::path("PAYROLL.jcl"));
//   for (const auto& step : corvane::iter_execution_steps(job->steps))
//     std::cout << step->name << " " << step->program.value_or("") << "\n";
//   for (const auto& w : job->warnings) std::cerr << w << "\n";
//
// The text may be a job stream or procedure text, given as a string, a path
// or an open stream. Records are read as z/OS reads card images (sequence
// field and comments fields dropped, in-stream data taken out), continuation
// records are merged, each statement is parsed and the job is assembled; then
// OUTPUT references are linked and SET symbols substituted.
#pragma once

#include <memory>

#include "corvane/model/model.hpp"
#include "corvane/reading/statement_parser.hpp"
#include "corvane/base/utils.hpp"

namespace corvane {

/// Options of parse_jcl.
struct ParseOptions {
  /// Structural problems (a DD outside any step, ELSE without IF, an EXEC that
  /// names nothing to run) raise instead of adding a warning to the job.
  bool strict_mode = false;
};

/// Parses a job stream or procedure text. Throws JCLSyntaxError (with the line
/// number) for text that is not JCL, JCLStructureError in strict mode, and
/// std::filesystem::filesystem_error for a path that cannot be read. Non-fatal
/// problems land in the job's `warnings`. Re-entrant and thread-safe: a parse
/// keeps all of its state to itself.
std::shared_ptr<Job> parse_jcl(const Source& source, const ParseOptions& options = {});

}  // namespace corvane
