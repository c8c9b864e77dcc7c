// corvane parse entry: JCL text into a Job.
//
//   auto job = corvane::parse_jcl(std::filesystem::path("PAYROLL.jcl"));
//   for (const auto& step : corvane::iter_execution_steps(job->steps))
//     std::cout << step->name << " " << step->program.value_or("") << "\n";
//   for (const auto& w : job->warnings) std::cerr << w << "\n";
//
// The text may be a job stream or procedure text, given as a string, a path
// or an open stream; text that is not UTF-8 is read as Latin-1 where the
// parse starts, whichever way it comes, so the same bytes give the same job.
// INCLUDE members are spliced in first (from the JCLLIB ORDER libraries,
// then the system library SYS1.PROCLIB, under the library base directory);
// records are read as z/OS reads card images (sequence field and comments
// fields dropped, in-stream data taken out), continuation records are
// merged, each statement is parsed and the job is assembled; then the
// procedures the job calls are loaded from the same libraries (after the
// job's own procedures, before the built-in templates), OUTPUT references
// are linked and SET symbols substituted.
//
//   auto job = corvane::parse_jcl(std::filesystem::path("PAYROLL.jcl"),
//                                 {.proc_base_path = "examples/sample"});
//   job->get_procedure("PAYPOST");   // from examples/sample/PROD.PROCLIB/PAYPOST.jcl
#pragma once

#include <concepts>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/base/limits.hpp"
#include "corvane/model/model.hpp"
#include "corvane/model/procedure_loader.hpp"
#include "corvane/reading/statement_parser.hpp"
#include "corvane/base/utils.hpp"

namespace corvane {

class IncludeMemberLoader;  // sources/include_loader.hpp

/// Options of parse_jcl.
struct ParseOptions {
  /// Structural problems (a DD outside any step, ELSE without IF, an EXEC that
  /// names nothing to run, a called procedure that is not found) raise instead
  /// of adding a warning to the job or leaving the call unresolved.
  bool strict_mode = false;
  /// Base directory of the procedure and INCLUDE libraries (one directory per
  /// library); nothing for JCL_PROCLIB_PATH, else the current directory. The
  /// job remembers it (`Job::_proc_base_path`) for its explosion.
  std::optional<std::filesystem::path> proc_base_path = std::nullopt;
  /// The system procedure libraries, directories under `proc_base_path` like
  /// any other library, searched for procedures and INCLUDE members after the
  /// job's JCLLIB ORDER libraries, and alone for a job without JCLLIB, as z/OS
  /// searches its system procedure library. Empty: the JCLLIB order only.
  std::vector<std::string> system_libraries{std::string(SYSTEM_PROCEDURE_LIBRARY)};
  /// Load the procedures the job calls from its JCLLIB ORDER libraries (and the
  /// built-in templates) into `Job::procedures`.
  bool enable_external_procs = true;
  /// INCLUDE nesting levels expanded (at most MAX_INCLUDE_DEPTH).
  int max_include_depth = DEFAULT_INCLUDE_DEPTH;
  /// At most this many INCLUDE members are spliced into the text, in all, and
  /// at most this many bytes of member text: members that include each other
  /// can otherwise make a text of a few lines thousands of times longer. Past
  /// either, the INCLUDE statements stay as written, with one warning. The
  /// budget is the whole call's: the procedure texts a parse loads from the
  /// libraries, and their INCLUDE members, draw on what is left of it.
  std::size_t max_include_splices = DEFAULT_MAX_INCLUDE_SPLICES;
  std::size_t max_included_bytes = DEFAULT_MAX_INCLUDED_BYTES;
  /// The longest procedure member read from the libraries, and the bytes of
  /// procedure members the call reads in all; a member past either is not
  /// read, with a warning on the job naming it.
  std::size_t max_procedure_bytes = DEFAULT_MAX_PROCEDURE_BYTES;
  std::size_t max_procedure_total_bytes = DEFAULT_MAX_PROCEDURE_TOTAL_BYTES;
  /// Library lookups (one library searched for one INCLUDE member or procedure
  /// name) the call may make, the procedure texts it loads included. A name
  /// looked up again costs nothing; past the allowance nothing more is looked
  /// up, with one warning on the job.
  std::size_t max_library_lookups = DEFAULT_MAX_LIBRARY_LOOKUPS;
  /// When given, receives the number of library lookups the call made.
  std::size_t* library_lookups = nullptr;
  /// Where INCLUDE members come from; null for the libraries under `proc_base_path`.
  std::shared_ptr<IncludeMemberLoader> include_loader = nullptr;
};

/// Parses a job stream or procedure text. Throws JCLSyntaxError (with the line
/// number) for text that is not JCL or, in strict mode, a procedure call that
/// no source resolves; JCLStructureError in strict mode; and
/// std::filesystem::filesystem_error for a path that cannot be read. Non-fatal
/// problems land in the job's `warnings`. Re-entrant and thread-safe: a parse
/// keeps all of its state to itself.
[[nodiscard]]
std::shared_ptr<Job> parse_jcl(const Source& source, const ParseOptions& options = {});

/// The jobs of a job stream, one per JOB statement, as z/OS runs them: each
/// with its own steps, JCLLIB (its procedures come from it alone), JOBLIB,
/// SET symbols and warnings; what stands before the first JOB statement
/// belongs to the first job, and a text without a JOB statement gives one.
/// parse_jcl gives the same jobs joined into one (join_stream_jobs). Throws
/// as parse_jcl throws.
[[nodiscard]]
std::vector<std::shared_ptr<Job>> parse_jobs(const Source& source, const ParseOptions& options = {});

namespace detail {
/// The parse of a text that stays alive for the call; the job keeps nothing of it.
[[nodiscard]]
std::shared_ptr<Job> parse_jcl_text(std::string_view text, const ParseOptions& options);
/// parse_jobs of a text that stays alive for the call.
[[nodiscard]]
std::vector<std::shared_ptr<Job>> parse_jobs_text(std::string_view text, const ParseOptions& options);
}  // namespace detail

/// The same for a std::string or std::string_view, read where it is: a Source
/// would copy it, and a text of many megabytes would be held twice for the
/// whole parse.
template <typename Text>
  requires std::same_as<Text, std::string> || std::same_as<Text, std::string_view>
[[nodiscard]]
std::shared_ptr<Job> parse_jcl(const Text& text, const ParseOptions& options = {}) {
  return detail::parse_jcl_text(text, options);
}

/// parse_jobs of a std::string or std::string_view, read where it is.
template <typename Text>
  requires std::same_as<Text, std::string> || std::same_as<Text, std::string_view>
[[nodiscard]]
std::vector<std::shared_ptr<Job>> parse_jobs(const Text& text, const ParseOptions& options = {}) {
  return detail::parse_jobs_text(text, options);
}

}  // namespace corvane
