// corvane job builder: the state machine that assembles a Job from statements.
//
//   corvane::PreparedText prepared = corvane::prepare_records(text);
//   auto merged_statements = corvane::ContinuationLineHandler().merge_continuation_lines(prepared.records);
//   corvane::JobBuilder builder(prepared, {.strict_mode = false});
//   for (const auto& merged : merged_statements) builder.consume(merged.text, merged.line_number);
//   std::shared_ptr<corvane::Job> job = builder.finish();
//
// parse_jcl drives it; callers normally use parse_jcl. A builder holds all of
// its state itself, so parses may nest (procedure loaders parse while a job
// is being parsed) and run on several threads at once.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/base/limits.hpp"
#include "corvane/model/model.hpp"
#include "corvane/reading/records.hpp"

namespace corvane {

/// A run of lines of the text a builder reads that comes from one source:
/// the text itself or an INCLUDE member spliced into it, whose statements
/// keep the lines of their own file.
struct SourceLines {
  int first_line = 1;    ///< the run's first line in the text read
  int source_line = 1;   ///< that line's number in its source
  std::string member{};  ///< the INCLUDE member it comes from; empty for the text itself
  friend bool operator==(const SourceLines&, const SourceLines&) = default;
};

/// Options of one parse.
struct BuildOptions {
  bool strict_mode = false;  ///< turn structural problems into errors instead of warnings
  /// The length of the text the builder is to consume, when known (0 when
  /// not): the builder reserves the storage of its model objects by it.
  std::size_t text_bytes = 0;
  /// Where the lines of the text come from, in order of `first_line` (the
  /// first run starting at line 1); null when every line is its own. The
  /// list must outlive the builder.
  const std::vector<SourceLines>* source_lines = nullptr;
};

class JobBuilder {
 public:
  /// `prepared` supplies the in-stream data that record reading took out; the
  /// builder moves each data block's text into its DD statement, so `prepared`
  /// must outlive the builder and its data texts are emptied as they are used.
  JobBuilder(PreparedText& prepared, BuildOptions options = {});
  ~JobBuilder();
  JobBuilder(const JobBuilder&) = delete;
  JobBuilder& operator=(const JobBuilder&) = delete;

  /// Takes one merged statement (or passed-through record) with the line of
  /// its first record. Throws JCLSyntaxError for text that is not JCL, and in
  /// strict mode for structural errors.
  void consume(std::string_view text, int line_number);

  /// Adds warnings of the reading of the text ("Line N: ...", N a line of the
  /// text read) to the job being built, their lines told in their sources.
  void add_warnings(std::vector<std::string>& warnings);

  /// Closes open procedures and IF blocks (with warnings) and returns the job:
  /// for a stream of several jobs, join_stream_jobs of finish_jobs().
  std::shared_ptr<Job> finish();

  /// The same, one Job per JOB statement: a JOB statement ends the job before
  /// it (what precedes the first JOB statement belongs to the first job).
  std::vector<std::shared_ptr<Job>> finish_jobs();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// The jobs of one stream as one Job: the first job's own fields (name,
/// operands, JCLLIB order, JOBLIB) and the steps, procedures, warnings,
/// statements and references of all, in order. Each step, IF block and
/// procedure keeps its `stream_job`, so that checks never compare steps of
/// two jobs and a call finds its own job's procedure; a later job's JCLLIB
/// and JOBLIB stay with that job alone.
std::shared_ptr<Job> join_stream_jobs(std::vector<std::shared_ptr<Job>> jobs);

/// The condition text of an IF statement: what stands between IF and THEN.
/// `has_then` tells whether a THEN closed it.
std::string _extract_if_condition(std::string_view statement_text, bool* has_then = nullptr);

}  // namespace corvane
