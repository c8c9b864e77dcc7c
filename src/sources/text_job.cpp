// A job read from one text with its libraries.
#include "sources/text_job.hpp"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "corvane/assembly/job_builder.hpp"
#include "corvane/assembly/model_factories.hpp"
#include "corvane/assembly/post_parse.hpp"
#include "corvane/base/errors.hpp"
#include "corvane/base/text.hpp"
#include "corvane/base/utils.hpp"
#include "corvane/reading/continuation_handler.hpp"
#include "corvane/reading/records.hpp"
#include "symbols/substitution_pass.hpp"
#include "corvane/reading/statement_parser.hpp"
#include "corvane/sources/external_procedures.hpp"
#include "corvane/sources/include_loader.hpp"
#include "assembly/reference_passes.hpp"
#include "reading/record_views.hpp"
#include "reading/statement_merger.hpp"
#include "sources/library_call.hpp"

namespace corvane {
namespace {

// True for a record whose operation (first or second word after "//") is SET.
bool is_set_record(std::string_view line) {
  if (!line.starts_with("//") || line.starts_with("//*")) return false;
  const auto [first, rest] = text::split_once_ws(line.substr(2));
  if (text::iequals(first, "SET")) return true;
  return text::iequals(text::split_once_ws(rest).first, "SET");
}

// The JCLLIB ORDER libraries of `content` with the symbols in force where
// each JCLLIB statement stands: the SET values met before it, then the system
// symbols. A record-at-a-time scan, as the plain one, asked only when a name
// holds a symbol.
std::vector<std::string> jcllib_order_with_symbols(std::string_view content) {
  std::vector<std::string> order;
  OrderedMap<std::string> sets;
  int line_number = 0;
  for (const std::string_view line : text::splitlines(content)) {
    ++line_number;
    if (is_set_record(line)) {
      std::optional<Statement> stmt;
      try {
        stmt = parse_statement(line, line_number);
      } catch (const JCLError&) {
        continue;  // the parse proper reports it
      }
      if (!stmt || stmt->type != "SET") continue;
      for (const auto& [name, value] : stmt->parameters) {
        if (is_positional_key(name)) continue;
        sets.set(name, _set_value_where_met(to_jcl_text(value), sets));
      }
      continue;
    }
    for (const std::string& name : _extract_jcllib_order(line)) order.push_back(_resolve_library_name(name, sets));
  }
  return order;
}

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
  std::vector<std::string> written = _extract_jcllib_order(job_text);
  if (std::any_of(written.begin(), written.end(), [](const std::string& name) { return name.find('&') != name.npos; })) {
    written = jcllib_order_with_symbols(job_text);
  }
  for (std::string& name : written) {
    if (seen.insert(name).second) order.push_back(std::move(name));
  }
  return order.empty() ? LibraryList() : LibraryList(std::move(order));
}

}  // namespace

std::shared_ptr<Job> detail::read_text_job(std::string_view text, const TextJobOptions& options) {
  return join_stream_jobs(read_text_jobs(text, options));
}

std::vector<std::shared_ptr<Job>> detail::read_text_jobs(std::string_view text, const TextJobOptions& options) {
  // What the outermost call on this thread (a parse, or the explosion that
  // loads this procedure text) may still read from the libraries: each
  // procedure text a parse loads is read through here on the same thread and
  // draws on that allowance, so a job that calls many library
  // procedures whose members include each other splices no more, in all, than
  // its caller allowed.
  detail::LibraryCall own = detail::allowance_of(options, options.proc_base_path);
  const detail::LibraryCallScope scope(own);
  detail::LibraryCall& allowance = scope.call();

  // A text with INCLUDE statements is rebuilt with their members.
  std::string read;
  std::string_view content = text;
  std::vector<std::string> include_warnings;
  // Where the lines of `content` come from, when not every line is its own:
  // INCLUDE members keep their own lines, and a prefix shifts the text's.
  std::vector<SourceLines> source_lines;
  if (_has_include_statement(content)) {
    const std::shared_ptr<IncludeMemberLoader> members =
        options.include_loader ? options.include_loader
                               : std::make_shared<JCLLIBMemberLoader>(options.proc_base_path, options.system_libraries);
    // Lines of `read` and of `content` before the job text at hand: each
    // job's runs of lines are told from there.
    int read_lines = 0;
    int content_lines = 0;
    bool spliced = false;
    for (const std::string_view job_text : job_texts(content)) {
      const int job_lines = static_cast<int>(std::count(job_text.begin(), job_text.end(), '\n'));
      if (!_has_include_statement(job_text)) {
        source_lines.push_back(SourceLines{read_lines + 1, content_lines + 1, ""});
        read += job_text;
        read_lines += job_lines;
        content_lines += job_lines;
        continue;
      }
      std::size_t splices = 0;
      std::size_t bytes = 0;
      std::vector<SourceLines> runs;
      const std::string job_read =
          resolve_includes(job_text, *members, include_libraries(options.include_order, job_text),
                           {.max_depth = options.max_include_depth,
                            .warnings = &include_warnings,
                            .max_splices = std::min(options.max_include_splices, allowance.splices_left),
                            .max_spliced_bytes = std::min(options.max_included_bytes, allowance.bytes_left),
                            .spliced_members = &splices,
                            .spliced_bytes = &bytes,
                            .source_lines = &runs});
      for (SourceLines& run : runs) {
        run.first_line += read_lines;
        if (run.member.empty()) run.source_line += content_lines;
        source_lines.push_back(std::move(run));
      }
      spliced = spliced || splices != 0;
      read += job_read;
      read_lines += static_cast<int>(std::count(job_read.begin(), job_read.end(), '\n'));
      content_lines += job_lines;
      allowance.splices_left -= splices;
      allowance.bytes_left -= bytes;
    }
    if (!spliced) source_lines.clear();
    // A procedure text's own job is dropped once its procedure is taken: the
    // outermost call's job is told where its budget ran out.
    if (!scope.outermost()) {
      for (const std::string& warning : include_warnings) allowance.warn(warning);
    }
    content = read;
  }
  if (options.first_line != 1) {
    if (source_lines.empty()) source_lines.push_back(SourceLines{});
    for (SourceLines& run : source_lines) {
      if (run.member.empty()) run.source_line += options.first_line - 1;
    }
  }
  // Records are read one at a time as views of `content`; each merged
  // statement goes to the builder as soon as it is complete, so only joined
  // records are copied and nothing is held per record.
  PreparedText prepared;  // only the in-stream data blocks, filled as they are read
  detail::RecordReader reader(content, prepared);
  const ContinuationLineHandler handler;
  JobBuilder builder(prepared, BuildOptions{.strict_mode = options.strict_mode,
                                            .text_bytes = content.size(),
                                            .source_lines = source_lines.empty() ? nullptr : &source_lines});
  auto consume = [&builder](std::string_view text, int line_number) { builder.consume(text, line_number); };
  std::vector<std::string> merge_warnings;
  detail::StatementMerger merger(handler, consume, &merge_warnings, options.strict_mode);
  std::map<int, DataBlock>& blocks = prepared.data_blocks;
  for (std::string_view record; reader.next(record);) {
    merger.push(record, reader.line(), reader.lead_end());
    // The reader's warnings go to the job the statement belongs to.
    if (!merge_warnings.empty()) builder.add_warnings(merge_warnings);
    // The builder takes a block when it meets the block's first record, which
    // the merger passes on at once: a block is done with once pushed.
    if (!blocks.empty() && blocks.begin()->first <= reader.line()) blocks.erase(blocks.begin());
  }
  merger.finish();
  builder.add_warnings(merge_warnings);
  std::vector<std::shared_ptr<Job>> jobs = builder.finish_jobs();
  std::vector<std::string>& first_warnings = jobs.front()->warnings;
  first_warnings.insert(first_warnings.end(), include_warnings.begin(), include_warnings.end());

  // Each job calls the procedures of its own JCLLIB, and its references
  // resolve among its own statements.
  bool any_steps = false;
  detail::SubstitutionMemo memo;
  for (const std::shared_ptr<Job>& job : jobs) {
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
      own.warnings.clear();
    }
    detail::resolve_references(*job, &memo);
    any_steps = any_steps || !job->steps.empty() || !job->procedures.empty();
  }
  // The DDs of procedures belong to their steps, and the builder reports any
  // DD that belongs to no step as it meets it: the raw-text check is for a
  // text that holds neither steps nor procedures.
  if (options.strict_mode && !any_steps) enforce_strict_dd_structure(content);
  return jobs;
}

}  // namespace corvane
