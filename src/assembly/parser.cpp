// Parse entry: records, continuation merging, statements, job assembly, passes.
#include "corvane/assembly/parser.hpp"

#include "corvane/reading/continuation_handler.hpp"
#include "corvane/assembly/job_builder.hpp"
#include "corvane/assembly/post_parse.hpp"
#include "corvane/reading/records.hpp"

namespace corvane {

std::shared_ptr<Job> parse_jcl(const Source& source, const ParseOptions& options) {
  const std::string content = read_source(source);
  PreparedText prepared = prepare_records(content);

  const ContinuationLineHandler handler;
  const std::vector<MergedStatement> merged = handler.merge_continuation_lines(prepared.records);

  JobBuilder builder(prepared, BuildOptions{.strict_mode = options.strict_mode});
  for (const auto& statement : merged) builder.consume(statement.text, statement.line_number);
  std::shared_ptr<Job> job = builder.finish();

  _resolve_output_refs(*job);
  resolve_set_symbols(*job);
  // The DDs of procedures belong to their steps, and the builder reports any
  // DD that belongs to no step as it meets it: the raw-text check is for a
  // job that holds neither steps nor procedures.
  if (options.strict_mode && job->steps.empty() && job->procedures.empty()) {
    enforce_strict_dd_structure(input_text(content));
  }
  return job;
}

}  // namespace corvane
