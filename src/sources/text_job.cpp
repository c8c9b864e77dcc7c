// A job read from one text with its libraries.
#include "sources/text_job.hpp"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "corvane/assembly/job_builder.hpp"
#include "corvane/assembly/post_parse.hpp"
#include "corvane/base/text.hpp"
#include "corvane/reading/continuation_handler.hpp"
#include "corvane/reading/records.hpp"
#include "corvane/reading/statement_parser.hpp"
#include "corvane/sources/external_procedures.hpp"
#include "corvane/sources/include_loader.hpp"
#include "assembly/reference_passes.hpp"
#include "reading/record_views.hpp"
#include "reading/statement_merger.hpp"
#include "sources/library_call.hpp"

namespace corvane {
namespace {

// True for the record of a JOB statement: "//NAME JOB ...".
bool is_job_record(std::string_view record) {
  if (!record.starts_with("//") || record.size() < 3 || record[2] == '*' || text::is_blank_or_tab(record[2])) {
    return false;
  }
  const auto [name, rest] = text::split_once_ws(record.substr(2));
  return text::iequals(text::split_once_ws(rest).first, "JOB");
}

// The jobs of a stream, each from its JOB statement up to the next one (what
// stands before the first belongs to the first): a JCLLIB statement serves
// its own job only.
std::vector<std::string_view> job_texts(std::string_view content) {
  std::vector<std::string_view> jobs;
  std::size_t start = 0;
  bool job_seen = false;
  for (std::size_t pos = 0; pos < content.size();) {
    const std::size_t lf = content.find('\n', pos);
    const std::size_t next = lf == std::string_view::npos ? content.size() : lf + 1;
    if (is_job_record(content.substr(pos, next - pos))) {
      if (job_seen) {
        jobs.push_back(content.substr(start, pos - start));
        start = pos;
      }
      job_seen = true;
    }
    pos = next;
  }
  jobs.push_back(content.substr(start));
  return jobs;
}

// The libraries INCLUDE members of `job_text` are searched in: those of the
// job a procedure text is read for, then the job's own JCLLIB order, each
// library once.
LibraryList include_libraries(const LibraryList& include_order, std::string_view job_text) {
  std::vector<std::string> order = include_order.value_or(std::vector<std::string>{});
  std::unordered_set<std::string> seen(order.begin(), order.end());
  for (std::string& name : _extract_jcllib_order(job_text)) {
    if (seen.insert(name).second) order.push_back(std::move(name));
  }
  return order.empty() ? LibraryList() : LibraryList(std::move(order));
}

}  // namespace

std::shared_ptr<Job> detail::read_text_job(std::string_view text, const TextJobOptions& options) {
  // What the outermost call on this thread (a parse, or the explosion that
  // loads this procedure text) may still read from the libraries: each
  // procedure text a parse loads is read through here on the same thread and
  // draws on that allowance, so a job that calls many library
  // procedures whose members include each other splices no more, in all, than
  // its caller allowed.
  detail::LibraryCall own{.splices_left = options.max_include_splices,
                          .bytes_left = options.max_included_bytes,
                          .max_procedure_bytes = options.max_procedure_bytes,
                          .base = options.proc_base_path,
                          .max_procedure_total_bytes = options.max_procedure_total_bytes,
                          .procedure_bytes_left = options.max_procedure_total_bytes,
                          .max_library_lookups = options.max_library_lookups};
  const detail::LibraryCallScope scope(own);
  detail::LibraryCall& allowance = scope.call();

  // A text with INCLUDE statements is rebuilt with their members.
  std::string read;
  std::string_view content = text;
  std::vector<std::string> include_warnings;
  if (_has_include_statement(content)) {
    const std::shared_ptr<IncludeMemberLoader> members =
        options.include_loader ? options.include_loader
                               : std::make_shared<JCLLIBMemberLoader>(options.proc_base_path, options.system_libraries);
    for (const std::string_view job_text : job_texts(content)) {
      if (!_has_include_statement(job_text)) {
        read += job_text;
        continue;
      }
      std::size_t splices = 0;
      std::size_t bytes = 0;
      read += resolve_includes(job_text, *members, include_libraries(options.include_order, job_text),
                               {.max_depth = options.max_include_depth,
                                .warnings = &include_warnings,
                                .max_splices = std::min(options.max_include_splices, allowance.splices_left),
                                .max_spliced_bytes = std::min(options.max_included_bytes, allowance.bytes_left),
                                .spliced_members = &splices,
                                .spliced_bytes = &bytes});
      allowance.splices_left -= splices;
      allowance.bytes_left -= bytes;
    }
    // A procedure text's own job is dropped once its procedure is taken: the
    // outermost call's job is told where its budget ran out.
    if (!scope.outermost()) {
      for (const std::string& warning : include_warnings) allowance.warn(warning);
    }
    content = read;
  }
  // Records are read one at a time as views of `content`; each merged
  // statement goes to the builder as soon as it is complete, so only joined
  // records are copied and nothing is held per record.
  PreparedText prepared;  // only the in-stream data blocks, filled as they are read
  detail::RecordReader reader(content, prepared);
  const ContinuationLineHandler handler;
  JobBuilder builder(prepared, BuildOptions{.strict_mode = options.strict_mode, .text_bytes = content.size()});
  auto consume = [&builder](std::string_view text, int line_number) { builder.consume(text, line_number); };
  std::vector<std::string> merge_warnings;
  detail::StatementMerger merger(handler, consume, &merge_warnings, options.strict_mode);
  std::map<int, DataBlock>& blocks = prepared.data_blocks;
  for (std::string_view record; reader.next(record);) {
    merger.push(record, reader.line(), reader.lead_end());
    // The builder takes a block when it meets the block's first record, which
    // the merger passes on at once: a block is done with once pushed.
    if (!blocks.empty() && blocks.begin()->first <= reader.line()) blocks.erase(blocks.begin());
  }
  merger.finish();
  std::shared_ptr<Job> job = builder.finish();
  job->warnings.insert(job->warnings.end(), merge_warnings.begin(), merge_warnings.end());
  job->warnings.insert(job->warnings.end(), include_warnings.begin(), include_warnings.end());

  job->_proc_base_path = options.proc_base_path;
  job->_system_libraries = options.system_libraries;
  load_external_procedures(*job, options.strict_mode, options.proc_base_path, options.enable_external_procs,
                           options.system_libraries);
  if (scope.outermost()) {
    if (options.library_lookups) *options.library_lookups = own.library_lookups;
    for (std::string& warning : own.warnings) {
      if (std::find(job->warnings.begin(), job->warnings.end(), warning) == job->warnings.end()) {
        job->warnings.push_back(std::move(warning));
      }
    }
  }

  detail::resolve_references(*job);
  // The DDs of procedures belong to their steps, and the builder reports any
  // DD that belongs to no step as it meets it: the raw-text check is for a
  // job that holds neither steps nor procedures.
  if (options.strict_mode && job->steps.empty() && job->procedures.empty()) {
    enforce_strict_dd_structure(content);
  }
  return job;
}

}  // namespace corvane
