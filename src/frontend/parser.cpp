// Parse entry: records, continuation merging, statements, job assembly, passes.
#include "corvane/frontend/parser.hpp"

#include "corvane/reading/records.hpp"
#include "sources/text_job.hpp"

namespace corvane {
namespace {

// Hands the caller's settings to the text reader field by field. The single-job and the multi-job
// route both build their options here, so a ParseOptions field not listed below never reaches
// either of them.
detail::TextJobOptions text_options(const ParseOptions& options) {
  return {.strict_mode = options.strict_mode,
          .proc_base_path = options.proc_base_path,
          .system_libraries = options.system_libraries,
          .enable_external_procs = options.enable_external_procs,
          .include_loader = options.include_loader,
          .max_include_depth = options.max_include_depth,
          .max_include_splices = options.max_include_splices,
          .max_included_bytes = options.max_included_bytes,
          .max_procedure_bytes = options.max_procedure_bytes,
          .max_procedure_total_bytes = options.max_procedure_total_bytes,
          .max_library_lookups = options.max_library_lookups,
          .library_lookups = options.library_lookups};
}

// The parse of a text already decoded as the library reads text.
std::shared_ptr<Job> parse_decoded(std::string_view text, const ParseOptions& options) {
  return detail::read_text_job(input_text(text), text_options(options));
}

// Expects decoded text, as parse_decoded does; raw text has to enter through
// detail::parse_jobs_text.
std::vector<std::shared_ptr<Job>> parse_jobs_decoded(std::string_view text, const ParseOptions& options) {
  return detail::read_text_jobs(input_text(text), text_options(options));
}

}  // namespace

std::shared_ptr<Job> parse_jcl(const Source& source, const ParseOptions& options) {
  // Text is parsed where the Source holds it; a path or a stream is read, and
  // decoded, first.
  if (const std::string* text = source.text()) return detail::parse_jcl_text(*text, options);
  // Goes straight to parse_decoded, since parse_jcl_text would decode a second time. What
  // read_source returns lives until the end of this statement, so the view of it holds for the
  // whole parse.
  return parse_decoded(read_source(source), options);
}

std::vector<std::shared_ptr<Job>> parse_jobs(const Source& source, const ParseOptions& options) {
  // The test is on the pointer, not on the length: a Source holding an empty string is still
  // parsed here and not read.
  if (const std::string* text = source.text()) return detail::parse_jobs_text(*text, options);
  return parse_jobs_decoded(read_source(source), options);
}

std::shared_ptr<Job> detail::parse_jcl_text(std::string_view text, const ParseOptions& options) {
  // A named local, so that the buffer outlives the parse: the text _decode_text returns may lie in
  // it.
  std::string decoded;
  return parse_decoded(_decode_text(text, decoded), options);
}

std::vector<std::shared_ptr<Job>> detail::parse_jobs_text(std::string_view text, const ParseOptions& options) {
  // Must stay declared outside the call below, for the same reason as in parse_jcl_text.
  std::string decoded;
  return parse_jobs_decoded(_decode_text(text, decoded), options);
}

}  // namespace corvane
