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

/// Options of one parse.
struct BuildOptions {
  bool strict_mode = false;  ///< turn structural problems into errors instead of warnings
  /// The length of the text the builder is to consume, when known (0 when
  /// not): the builder reserves the storage of its model objects by it.
  std::size_t text_bytes = 0;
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

  /// Closes open procedures and IF blocks (with warnings) and returns the job.
  std::shared_ptr<Job> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// The condition text of an IF statement: what stands between IF and THEN.
/// `has_then` tells whether a THEN closed it.
std::string _extract_if_condition(std::string_view statement_text, bool* has_then = nullptr);

}  // namespace corvane
