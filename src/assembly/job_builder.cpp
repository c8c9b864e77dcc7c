// Job builder: statements into the job model, in source order.
#include "corvane/assembly/job_builder.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "corvane/model/condition_parser.hpp"
#include "assembly/arena_factories.hpp"
#include "corvane/base/errors.hpp"
#include "corvane/assembly/jes_statements.hpp"
#include "base/byte_scan.hpp"
#include "base/logging.hpp"
#include "corvane/assembly/model_factories.hpp"
#include "corvane/reading/statement_parser.hpp"
#include "reading/record_views.hpp"
#include "reading/statement_kind.hpp"
#include "corvane/base/text.hpp"
#include "corvane/base/utils.hpp"
#include "model/step_cursor.hpp"

namespace corvane {
namespace {

using detail::JobCursor;

const std::shared_ptr<spdlog::logger>& logger() {
  static const auto log = get_logger("corvane._job_builder");
  return log;
}

// Names and words of the text quoted in warnings: a hostile text may hold a
// name of a megabyte or raw bytes.
std::string in_message(std::string_view s) { return text::excerpt(s); }

// True when the word IF (any case) starts at `pos`: followed by a blank, a
// tab, "(" or the end of `s`.
bool if_word_at(std::string_view s, std::size_t pos) noexcept {
  if (!text::istarts_with(s.substr(std::min(pos, s.size())), "IF")) return false;
  return pos + 2 == s.size() || text::is_blank_or_tab(s[pos + 2]) || s[pos + 2] == '(';
}

// The operand field of a merged statement: what follows its name field (when
// `named`) and its operation word, trimmed.
std::string_view operand_field(std::string_view statement, bool named) {
  std::string_view s = text::strip(statement);
  s.remove_prefix(std::min<std::size_t>(2, s.size()));  // the slashes
  if (named) s = text::split_once_ws(s).second;
  return text::strip(text::split_once_ws(s).second);
}

// Where new steps go: a job, a procedure, or a branch of an IF block.
struct Frame {
  std::shared_ptr<ConditionalBlock> block;  // null for the job or procedure level
  bool in_else = false;
  bool saw_else = false;
};

}  // namespace

std::string _extract_if_condition(std::string_view statement_text, bool* has_then) {
  std::string_view s = text::strip(statement_text);
  if (s.substr(0, 2) == "//") s.remove_prefix(2);
  // Skip the name field, then the IF word.
  std::size_t i = 0;
  if (!s.empty() && !text::is_blank_or_tab(s[0]) && !text::istarts_with(s, "IF")) {
    while (i < s.size() && !text::is_blank_or_tab(s[i])) ++i;
  } else if (!s.empty() && !text::is_blank_or_tab(s[0])) {
    // "//IF ..." or a name that begins with IF: the word is the operation only
    // if it is IF itself and no IF follows it ("//IF IF ..." names the statement IF).
    std::size_t end = 0;
    while (end < s.size() && !text::is_blank_or_tab(s[end]) && s[end] != '(') ++end;
    std::size_t next = end;
    while (next < s.size() && text::is_blank_or_tab(s[next])) ++next;
    if (!text::iequals(s.substr(0, end), "IF") || if_word_at(s, next)) i = end;
  }
  while (i < s.size() && text::is_blank_or_tab(s[i])) ++i;
  if (text::istarts_with(s.substr(i), "IF")) i += 2;
  std::string_view rest = text::strip(s.substr(i));
  bool then = false;
  if (rest.size() >= 4 && text::iequals(rest.substr(rest.size() - 4), "THEN")) {
    const std::size_t before = rest.size() - 4;
    if (before == 0 || text::is_blank_or_tab(rest[before - 1]) || rest[before - 1] == ')') {
      rest = text::rstrip(rest.substr(0, before));
      then = true;
    }
  }
  if (has_then) *has_then = then;
  return std::string(rest);
}

struct JobBuilder::State {
  PreparedText& prepared;  // its data blocks are moved into the DDs as they are met
  BuildOptions options;
  // The job's steps, DD statements, blocks, procedures and typed JES
  // statements are taken from here (see object_arena.hpp).
  detail::ArenaOwner arena;
  std::shared_ptr<Job> job = std::make_shared<Job>();
  bool job_seen = false;
  bool step_seen = false;
  bool last_was_joblib = false;    // the previous DD went to joblib_dds
  bool in_cntl = false;            // between CNTL and ENDCNTL: program control statements
  std::shared_ptr<ConditionalBlock> pending_if;  // IF still waiting for its THEN
  std::shared_ptr<XmitStatement> xmit;  // the last XMIT statement: the records it transmits follow it
  std::shared_ptr<Jes3DatasetStatement> jes3_dataset;  // the last JES3 DATASET statement: its records follow it
  bool ended = false;              // a null statement ended the job
  bool warned_after_end = false;

  std::shared_ptr<Procedure> proc;  // inline procedure being defined
  std::vector<Frame> job_frames{Frame{}};
  std::vector<Frame> proc_frames;
  std::shared_ptr<Step> current_step;
  // The DD statements of current_step, handed to it when it closes: its list
  // is then allocated once at its size rather than regrown DD by DD. Nothing
  // reads a step's DD list while the job is being built.
  std::vector<std::shared_ptr<DDStatement>> step_dds;
  std::shared_ptr<DDStatement> last_dd;
  // The qualified override whose concatenation an unnamed DD that follows
  // continues, and how many members that concatenation holds so far.
  std::string override_key;
  std::size_t override_members = 0;
  std::unordered_set<std::string> jcllib_names;  // a long JCLLIB order's names (in_jcllib_order)
  // The jobs a JOB statement ended, and which job of the stream is being built.
  std::vector<std::shared_ptr<Job>> done;
  std::size_t stream_job = 0;
  // The lines of the text read at which the statements that in-stream data
  // follows begin: a block names its statement by that line, and lines of
  // INCLUDE members are told in their own numbering.
  int last_dd_record = 0;
  int xmit_record = 0;
  int jes3_record = 0;
  // The INCLUDE member of the statement being taken (empty for the text
  // itself), and the run of source_lines it was found in.
  std::string_view member;
  std::size_t run = 0;

  // The model objects of a statement-dense job stream take about twice its
  // text; a little more is reserved, since what is never touched costs nothing.
  State(PreparedText& p, BuildOptions o) : prepared(p), options(o), arena(o.text_bytes / 2 * 5) {}

  // The line of its source for `line` of the text read; sets `member`. Lines
  // come in order, so the run of the previous one is tried first.
  int locate(int line) {
    const std::vector<SourceLines>& runs = *options.source_lines;
    if (runs.empty()) return line;
    if (run >= runs.size() || runs[run].first_line > line) run = 0;
    while (run + 1 < runs.size() && runs[run + 1].first_line <= line) ++run;
    member = runs[run].member;
    return runs[run].source_line + (line - runs[run].first_line);
  }

  // A message of the reader or statement parser that begins "Line N: ", with
  // N told as `line` of `where` (the member's line where it has one).
  static void relabel(std::string& warning, int line, std::string_view where) {
    if (!warning.starts_with("Line ")) return;
    const std::size_t colon = warning.find(':');
    if (colon == std::string::npos) return;
    warning.replace(0, colon, source_line_label(line, where));
  }

  std::vector<Frame>& frames() { return proc ? proc_frames : job_frames; }

  std::vector<StepItem>& current_list() {
    Frame& top = frames().back();
    if (top.block) return top.in_else ? top.block->else_steps : top.block->then_steps;
    return proc ? proc->steps : job->steps;
  }

  void close_step() {
    if (!current_step) return;
    current_step->dd_statements.assign(std::make_move_iterator(step_dds.begin()),
                                       std::make_move_iterator(step_dds.end()));
    step_dds.clear();
    current_step.reset();
    override_key.clear();
  }

  // "Line N: message", put together without a format string to parse; "Line
  // N of member M: message" for a statement of an INCLUDE member.
  void warn(int line, std::string_view message) { warn_in(line, member, message); }
  void warn_in(int line, std::string_view where, std::string_view message) {
    std::string& out = job->warnings.emplace_back(source_line_label(line, where));
    out += ": ";
    out += message;
  }

  // An error about a statement of an INCLUDE member names the member.
  std::string in_member(std::string_view where, const std::string& message) const {
    return where.empty() ? message : fmt::format("member {}: {}", where, message);
  }

  // Names the INCLUDE member of the statement in `field`; the text's own
  // statements (nearly all) leave it empty without a call.
  void mark_member(std::string& field) const {
    if (!member.empty()) field = member;
  }

  // parse_statement, its error naming the INCLUDE member of the statement.
  std::optional<Statement> parse(std::string_view text, int line_number) const {
    try {
      return parse_statement(text, line_number);
    } catch (const JCLSyntaxError& e) {
      if (member.empty()) throw;
      throw JCLSyntaxError(in_member(member, e.message()), e.line_number(), e.column_number());
    }
  }

  void structural(int line, const std::string& message) { structural_in(line, member, message); }
  void structural_in(int line, std::string_view where, const std::string& message) {
    if (options.strict_mode) throw JCLStructureError(in_member(where, message), line);
    warn_in(line, where, message);
  }

  // Ends the job being built: what is open closes as at the end of the text.
  void close_job() {
    finish_if(false);
    close_step();
    if (proc) close_proc();
    for (std::size_t i = job_frames.size(); i > 1; --i) {
      const ConditionalBlock& block = *job_frames[i - 1].block;
      warn_in(block.line_number, block.include_member, "IF statement without ENDIF");
    }
  }

  // A JOB statement after the first starts a job of its own: nothing of the
  // one before (its step, JOBLIB, JCLLIB, IF blocks, procedures) reaches it.
  void start_next_job() {
    close_job();
    auto next = std::make_shared<Job>();
    // The jobs of a stream tend to look alike: each list starts at the size
    // the job before reached, rather than growing step by step again.
    next->steps.reserve(job->steps.size());
    next->conditionals.reserve(job->conditionals.size());
    next->set_assignments.reserve(job->set_assignments.size());
    next->set_statements.reserve(job->set_statements.size());
    next->comments.reserve(job->comments.size());
    next->warnings.reserve(job->warnings.size());
    next->output_statements.reserve(job->output_statements.size());
    next->jes_statements.reserve(job->jes_statements.size());
    next->jes_typed_statements.reserve(job->jes_typed_statements.size());
    done.push_back(std::exchange(job, std::move(next)));
    ++stream_job;
    step_seen = false;
    last_was_joblib = false;
    in_cntl = false;
    xmit.reset();
    jes3_dataset.reset();
    ended = false;
    warned_after_end = false;
    job_frames.assign(1, Frame{});
    last_dd.reset();
    jcllib_names.clear();
  }

  void on_data(int record, int line) {
    auto it = prepared.data_blocks.find(record);
    if (it == prepared.data_blocks.end() || ended) return;
    DataBlock& block = it->second;
    if (block.implicit) {
      if (!current_step) {
        const std::string_view first = detail::card_text(std::string_view(block.text).substr(0, block.text.find('\n')));
        throw JCLSyntaxError("Invalid JCL statement (must start with //): " + text::excerpt(text::strip(first)),
                             line);
      }
      auto dd = detail::make_in<DDStatement>(arena.get());
      dd->name = "SYSIN";
      dd->parameters.set("*", Flag{});
      dd->inline_data = std::move(block.text);
      dd->line_number = line;
      mark_member(dd->include_member);
      dd->sets_in_force = job->set_assignments.size();
      step_dds.push_back(dd);
      last_dd = dd;
      last_dd_record = record;
      warn(line, "in-stream data without a DD statement is read as SYSIN DD *");
      return;
    }
    if (xmit && xmit_record == block.statement_line) {
      xmit->data = std::move(block.text);
      return;
    }
    if (jes3_dataset && jes3_record == block.statement_line) {
      jes3_dataset->data = std::move(block.text);
      if (!block.terminated) {
        warn(jes3_dataset->line_number,
             fmt::format("JES3 DATASET statement without {}: its data runs to the end of the text", JES3_END_DATASET));
      }
      return;
    }
    if (last_dd && last_dd_record == block.statement_line) {
      last_dd->inline_data = std::move(block.text);
    } else {
      warn(line, "in-stream data follows no DD statement and is ignored");
    }
  }

  void on_comment(std::string_view text, int record, int line) {
    job->comments.push_back(Comment{std::string(text), line});
    // Only "//*ROUTE XEQ" and "//*DATASET" are JES3 statements: a comment
    // whose first word can be neither is not looked at again.
    // Most comment records are blank up to the sequence field: the blanks are
    // skipped a block at a time, and lstrip takes any other white space.
    const std::string_view after = text::lstrip(text).substr(3);
    const std::string_view body = text::lstrip(after.substr(text::skip_any_byte<' '>(after, 0)));
    if (body.empty()) return;
    if (body[0] == 'D' || body[0] == 'd') {
      if (auto dataset = detail::parse_jes3_dataset(text, line, arena.get())) {
        jes3_dataset = dataset;
        jes3_record = record;
        job->jes_typed_statements.push_back(std::move(dataset));
      }
      return;
    }
    if (body[0] != 'R' && body[0] != 'r') return;
    if (auto route = detail::parse_jes3_route_xeq(text, line, arena.get())) {
      job->jes_typed_statements.push_back(std::move(route));
    }
  }

  void on_statement(Statement&& stmt, std::string_view text, int record) {
    for (auto& w : stmt.warnings) {
      if (!member.empty()) relabel(w, stmt.line_number, member);
      job->warnings.push_back(std::move(w));
    }
    stmt.warnings.clear();
    using K = detail::StatementKind;
    const K kind = detail::statement_kind(stmt.type);
    if (ended) {
      if (kind == K::Job) {
        ended = false;
      } else if (kind != K::Null) {
        if (!warned_after_end) warn(stmt.line_number, "statements after the null statement are ignored");
        warned_after_end = true;
        return;
      } else {
        return;
      }
    }
    if (in_cntl) {
      in_cntl = kind != K::Endcntl;
      return;
    }
    switch (kind) {
      case K::Cntl: in_cntl = true; return;
      case K::Jes: return on_jes(std::move(stmt), record);
      case K::Job: return on_job(std::move(stmt));
      case K::Exec: return on_exec(std::move(stmt));
      case K::Dd: return on_dd(std::move(stmt), record);
      case K::Set: return on_set(stmt);
      case K::If: return on_if(stmt, text);
      case K::Else: return on_else(stmt.line_number);
      case K::Endif: return on_endif(stmt.line_number);
      case K::Proc: return on_proc(std::move(stmt));
      case K::Pend: return on_pend(stmt.line_number);
      case K::Jcllib: return on_jcllib(stmt);
      case K::Include: return on_include(stmt);
      case K::Export: return on_export(stmt);
      case K::Output: return on_output(std::move(stmt));
      case K::Xmit: return on_xmit(stmt, text, record);
      case K::Null:
        if (stmt.name.empty() && stmt.parameters.empty()) ended = true;
        return;
      case K::Unknown: {
        const auto* op = stmt.parameters.find("_statement_type");
        const std::string word = op && as_text(*op) ? *as_text(*op) : std::string();
        warn(stmt.line_number, fmt::format("unknown statement type '{}' ignored", in_message(word)));
        return;
      }
      default:
        // THEN, SCHEDULE, COMMAND, ENDCNTL, NULL with operands and the types
        // of plugins: statements that the model does not represent.
        return;
    }
  }

  void on_jes(Statement&& stmt, int record) {
    const auto* raw = stmt.parameters.find("_raw");
    const std::string* raw_text = raw ? as_text(*raw) : nullptr;
    if (auto typed = detail::parse_jes_control(stmt.name, raw_text ? std::string_view(*raw_text) : std::string_view(),
                                               stmt.line_number, arena.get())) {
      if (auto x = std::dynamic_pointer_cast<XmitStatement>(typed)) {
        xmit = std::move(x);
        xmit_record = record;
      }
      job->jes_typed_statements.push_back(std::move(typed));
    } else {
      job->jes_statements.push_back(std::move(stmt));
    }
  }

  void on_job(Statement&& stmt) {
    if (job_seen) start_next_job();
    job_seen = true;
    // The job gathered so far stays the same object, so nothing gathered
    // before the JOB statement (comments, JES statements, SET symbols, ...)
    // can be left behind; the statement adds its name, operands and line.
    _apply_job_statement(*job, std::move(stmt));
  }

  void on_exec(Statement&& stmt) {
    auto step = detail::create_step_from_statement(stmt, arena.get());
    mark_member(step->include_member);
    step->sets_in_force = job->set_assignments.size();
    step->stream_job = stream_job;
    // What _exec_has_program_spec asks of the statement, read from the step:
    // PGM, PROC and the first positional operand became its program or
    // procedure, and any other positional operand stayed among its parameters.
    if (!step->program && !step->procedure && !_exec_has_program_spec(step->parameters)) {
      const std::string message = "EXEC statement names no program or procedure";
      if (options.strict_mode) throw JCLSyntaxError(in_member(member, message), step->line_number);
      warn(step->line_number, message);
    }
    step_seen = true;
    current_list().push_back(step);
    close_step();
    current_step = std::move(step);
    last_dd.reset();
  }

  void on_dd(Statement&& stmt, int record) {
    auto dd = detail::create_dd_from_statement(stmt, arena.get());
    mark_member(dd->include_member);
    dd->sets_in_force = job->set_assignments.size();
    last_dd = dd;
    last_dd_record = record;
    const bool after_joblib = std::exchange(last_was_joblib, false);
    if (!current_step) {
      const std::string upper = text::upper_ascii(dd->name);
      // JOBLIB/JOBCAT and the unnamed DDs concatenated to them.
      const bool concatenated = upper.empty() && after_joblib;
      if (!proc && (upper == "JOBLIB" || upper == "JOBCAT" || concatenated)) {
        job->joblib_dds.push_back(std::move(dd));
        last_was_joblib = true;
        return;
      }
      if (!step_seen) {
        structural(dd->line_number, "DD statement found before any EXEC step. Each DD must belong to a step.");
      } else {
        structural(dd->line_number, fmt::format("DD statement {} follows no EXEC statement and belongs to no step",
                                                dd->name.empty() ? std::string("(unnamed)") : in_message(dd->name)));
      }
      return;
    }
    if (dd->name.empty() && !override_key.empty()) {
      // The next member of the qualified override's concatenation: it stays
      // with that override, not among the call's unqualified DDs.
      current_step->dd_overrides.set(override_concatenation_key(override_key, ++override_members), std::move(dd));
      return;
    }
    override_key.clear();
    if (dd->name.find('.') != std::string::npos) {
      if (current_step->is_procedure()) {
        std::string key = text::upper_ascii(dd->name);
        drop_concatenation(current_step->dd_overrides, key);
        current_step->dd_overrides.set(key, std::move(dd));
        override_key = std::move(key);
        override_members = 1;
        return;
      }
      warn(dd->line_number, fmt::format("qualified DD name {} on a step that calls no procedure", in_message(dd->name)));
    }
    step_dds.push_back(std::move(dd));
  }

  // The same override written again starts its concatenation afresh: the
  // members of the earlier one go, in one pass over the overrides.
  static void drop_concatenation(OrderedMap<std::shared_ptr<DDStatement>>& overrides, std::string_view key) {
    if (!overrides.contains(override_concatenation_key(key, 2))) return;
    OrderedMap<std::shared_ptr<DDStatement>> kept;
    kept.reserve(overrides.size());
    for (auto&& [other, dd] : overrides) {
      const bool member = other.size() > key.size() && other.starts_with(key) && other[key.size()] == '+';
      if (!member) kept.set(other, std::move(dd));
    }
    overrides = std::move(kept);
  }

  void on_set(const Statement& stmt) {
    for (const auto& [key, value] : stmt.parameters) {
      if (is_positional_key(key)) {
        warn(stmt.line_number, "SET operand without a symbol name ignored");
        continue;
      }
      std::string raw = _set_value_where_met(to_jcl_text(value), job->set_statements);
      job->set_assignments.push_back(SetAssignment{key, raw, stmt.line_number, std::string(member), stream_job});
      job->set_statements.set(key, std::move(raw));
    }
  }

  void on_if(const Statement& stmt, std::string_view text) {
    if (static_cast<int>(frames().size()) > MAX_IF_NESTING) {
      throw JCLSyntaxError(fmt::format("IF statements nested deeper than {} levels", MAX_IF_NESTING),
                           stmt.line_number);
    }
    bool has_then = false;
    auto block = detail::make_in<ConditionalBlock>(arena.get());
    block->condition = _extract_if_condition(text, &has_then);
    block->line_number = stmt.line_number;
    block->stream_job = stream_job;
    mark_member(block->include_member);
    current_list().push_back(block);
    job->conditionals.push_back(block);
    frames().push_back(Frame{block});
    close_step();
    last_dd.reset();
    if (has_then) {
      parse_block_condition(*block);
    } else {
      pending_if = block;  // the condition goes on in the records that follow
    }
  }

  // The raw text stays authoritative; a condition that gives no tree is
  // reported so that a caller knows the analyses cannot read it.
  void parse_block_condition(ConditionalBlock& block) {
    std::string reason;
    block.condition_ast = parse_condition(block.condition, &reason);
    if (block.condition_ast) return;
    warn_in(block.line_number, block.include_member,
            reason.empty() ? std::string("IF statement without a condition")
                           : fmt::format("IF condition not understood: {}", in_message(reason)));
  }

  // A condition written over records that the merge does not join
  // ("// IF", "// RC >= 0", "// THEN"): takes `text` into the open condition
  // when it continues it, and returns true when it did.
  bool continue_if(std::string_view text) {
    std::string_view rest = text;
    if (rest.substr(0, 2) != "//" || rest.size() < 3 || (rest[2] != ' ' && rest[2] != '\t')) {
      finish_if(false);
      return false;
    }
    rest = text::strip(rest.substr(2));
    bool has_then = false;
    std::string piece = _extract_if_condition("// IF " + std::string(rest), &has_then);
    std::size_t word_end = 0;
    while (word_end < rest.size() && rest[word_end] != ' ' && rest[word_end] != '(' && rest[word_end] != '=') ++word_end;
    const std::string first = text::upper_ascii(rest.substr(0, word_end));
    if (!has_then && is_statement_type(first)) {
      finish_if(false);
      return false;
    }
    if (!piece.empty()) {
      if (!pending_if->condition.empty()) pending_if->condition += ' ';
      pending_if->condition += piece;
    }
    if (has_then) finish_if(true);
    return true;
  }

  void finish_if(bool has_then) {
    if (!pending_if) return;
    auto block = std::move(pending_if);
    pending_if.reset();
    if (has_then) {
      parse_block_condition(*block);
    } else {
      structural_in(block->line_number, block->include_member, "IF statement without THEN");
    }
  }

  void on_else(int line) {
    Frame& top = frames().back();
    if (!top.block) return structural(line, "ELSE without a matching IF");
    if (top.saw_else) return structural(line, "second ELSE for one IF");
    top.in_else = top.saw_else = true;
    close_step();
    last_dd.reset();
  }

  void on_endif(int line) {
    if (!frames().back().block) return structural(line, "ENDIF without a matching IF");
    frames().pop_back();
    close_step();
    last_dd.reset();
  }

  void on_proc(Statement&& stmt) {
    if (proc) {
      warn(stmt.line_number,
           fmt::format("PROC {} starts before PEND of PROC {}", in_message(stmt.name), in_message(proc->name)));
      close_proc();
    }
    proc = detail::make_in<Procedure>(arena.get());
    proc->name = stmt.name;
    proc->line_number = stmt.line_number;
    proc->stream_job = stream_job;
    mark_member(proc->include_member);
    proc->parameters.reserve(stmt.parameters.size());
    for (auto&& [key, value] : stmt.parameters) {
      if (is_positional_key(key)) continue;
      proc->parameters.set(key, std::move(value));
    }
    proc_frames.assign(1, Frame{});
    close_step();
    last_dd.reset();
  }

  void close_proc() {
    if (proc_frames.size() > 1) {
      warn_in(proc->line_number, proc->include_member,
              fmt::format("PROC {} ends inside an IF block", in_message(proc->name)));
    }
    job->add_procedure(std::move(proc));
    proc.reset();
    proc_frames.clear();
    close_step();
    last_dd.reset();
  }

  void on_pend(int line) {
    if (!proc) return structural(line, "PEND without a matching PROC");
    close_proc();
  }

  static std::vector<std::string> items_of(const ParamValue& value) {
    if (const auto* list = as_list(value)) return *list;
    if (const auto* s = as_text(value)) return {*s};
    return {};
  }

  void on_jcllib(const Statement& stmt) {
    const auto* order = stmt.parameters.find("ORDER");
    if (!order) return warn(stmt.line_number, "JCLLIB statement without ORDER");
    if (!job->jcllib_order) job->jcllib_order.emplace();
    // A library named again adds nothing to the search, only its length: INCLUDE
    // members that repeat a JCLLIB statement would otherwise grow the order with
    // every splice, and every procedure lookup walks the whole order.
    std::vector<std::string> names = items_of(*order);
    job->jcllib_order->reserve(job->jcllib_order->size() + names.size());
    for (auto& written : names) {
      // Most names hold no symbol: those are taken as they are.
      std::string name = written.find('&') == std::string::npos ? std::move(written)
                                                                 : _resolve_library_name(written, job->set_statements);
      if (!name.empty() && !in_jcllib_order(name)) job->jcllib_order->push_back(std::move(name));
    }
  }

  // True when `name` is in the job's JCLLIB order already. A short order is
  // searched as it stands; a long one (INCLUDE members can add many) through
  // a table of its names, built once it is needed.
  bool in_jcllib_order(const std::string& name) {
    const std::vector<std::string>& order = *job->jcllib_order;
    constexpr std::size_t kSearched = 16;
    if (order.size() < kSearched) return std::find(order.begin(), order.end(), name) != order.end();
    if (jcllib_names.empty()) jcllib_names.insert(order.begin(), order.end());
    return !jcllib_names.insert(name).second;
  }

  void on_include(const Statement& stmt) {
    const auto* member = stmt.parameters.find("MEMBER");
    const std::string* name = member ? as_text(*member) : nullptr;
    if (!name || name->empty()) return warn(stmt.line_number, "INCLUDE statement without MEMBER");
    job->includes.push_back(IncludeRef{*name, stmt.line_number, std::string(this->member)});
  }

  void on_export(const Statement& stmt) {
    const auto* symlist = stmt.parameters.find("SYMLIST");
    if (!symlist) return warn(stmt.line_number, "EXPORT statement without SYMLIST");
    for (const auto& name : items_of(*symlist)) {
      if (!name.empty()) job->exported_symbols.insert(text::upper_ascii(name));
    }
  }

  // The JCL form of XMIT is typed like "/*XMIT", so that the records it
  // transmits have a place beside it.
  void on_xmit(const Statement& stmt, std::string_view text, int record) {
    auto value = [&stmt](const char* key) -> std::optional<std::string> {
      const ParamValue* v = stmt.parameters.find(key);
      return v ? std::optional<std::string>(to_jcl_text(*v)) : std::nullopt;
    };
    xmit = std::make_shared<XmitStatement>("XMIT", std::string(operand_field(text, !stmt.name.empty())),
                                           stmt.line_number, value("DEST"), value("DLM"));
    xmit_record = record;
    job->jes_typed_statements.push_back(xmit);
  }

  void on_output(Statement&& stmt) {
    auto out = detail::make_in<OutputStatement>(arena.get());
    out->name = stmt.name;
    out->parameters = std::move(stmt.parameters);
    out->line_number = stmt.line_number;
    mark_member(out->include_member);
    job->output_statements.push_back(std::move(out));
  }
};

JobBuilder::JobBuilder(PreparedText& prepared, BuildOptions options)
    : state_(std::make_unique<State>(prepared, options)) {}

JobBuilder::~JobBuilder() = default;

void JobBuilder::consume(std::string_view text, int line_number) {
  State& s = *state_;
  // `line_number` is a line of the text read, which names the in-stream data
  // blocks; the model is given the line of the statement's own source.
  const int record = line_number;
  if (s.options.source_lines) line_number = s.locate(record);
  // Only the front of the record decides: stripping the end as well could
  // neither empty a text that keeps a character after lstrip nor reach its
  // first three bytes.
  const std::string_view lead = text::lstrip(text);
  if (lead.empty()) return s.on_data(record, line_number);
  if (text::starts_with_bytes(lead, "//*")) return s.on_comment(text, record, line_number);
  if (s.pending_if && s.continue_if(text)) return;
  // The statement's dictionary goes into the job with it: its entries come
  // from the job's arena, as the objects that hold it do.
  const detail::MapArenaScope maps(&s.arena.get());
  // Initialised from the call itself: the statement is built in place, not moved.
  std::optional<Statement> stmt = s.parse(text, line_number);
  if (!stmt) return;
  s.on_statement(std::move(*stmt), text, record);
}

void JobBuilder::add_warnings(std::vector<std::string>& warnings) {
  State& s = *state_;
  for (std::string& warning : warnings) {
    if (s.options.source_lines && warning.starts_with("Line ")) {
      int line = 0;
      const char* digits = warning.data() + 5;
      const auto [end, ec] = std::from_chars(digits, warning.data() + warning.size(), line);
      if (ec == std::errc() && end != digits) {
        const int source_line = s.locate(line);
        State::relabel(warning, source_line, s.member);
      }
    }
    s.job->warnings.push_back(std::move(warning));
  }
  warnings.clear();
}

std::vector<std::shared_ptr<Job>> JobBuilder::finish_jobs() {
  State& s = *state_;
  s.close_job();
  logger()->debug("built job {} with {} step(s)", s.job->name, s.job->steps.size());
  s.done.push_back(std::move(s.job));
  return std::move(s.done);
}

std::shared_ptr<Job> JobBuilder::finish() { return join_stream_jobs(finish_jobs()); }

std::shared_ptr<Job> join_stream_jobs(std::vector<std::shared_ptr<Job>> jobs) {
  if (jobs.empty()) return std::make_shared<Job>();
  std::shared_ptr<Job> all = std::move(jobs.front());
  // Each list grows once to its whole length, not once per job.
  auto reserve = [&jobs](auto& list, auto member, std::size_t size = 0) {
    size += list.size();
    for (std::size_t i = 1; i < jobs.size(); ++i) size += ((*jobs[i]).*member).size();
    list.reserve(size);
  };
  if (jobs.size() > 1) {
    reserve(all->warnings, &Job::warnings, jobs.size());  // and a warning of each JOB statement
    reserve(all->set_assignments, &Job::set_assignments);
    reserve(all->steps, &Job::steps);
    reserve(all->procedures, &Job::procedures);
    reserve(all->conditionals, &Job::conditionals);
    reserve(all->comments, &Job::comments);
    reserve(all->output_statements, &Job::output_statements);
    reserve(all->jes_statements, &Job::jes_statements);
    reserve(all->jes_typed_statements, &Job::jes_typed_statements);
    // Each job calls the procedures of its own JCLLIB: the explosion asks
    // the order of the job a call belongs to.
    all->_stream_jcllib_orders.reserve(jobs.size());
    all->_stream_jcllib_orders.push_back(all->jcllib_order);
    for (std::size_t i = 1; i < jobs.size(); ++i) {
      all->_stream_jcllib_orders.push_back(std::move(jobs[i]->jcllib_order));
    }
  }
  auto append = [](auto& to, auto& from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
  };
  for (std::size_t i = 1; i < jobs.size(); ++i) {
    Job& next = *jobs[i];
    // Put together without a format string to parse: one per job of a long stream.
    std::string& note = all->warnings.emplace_back();
    note.reserve(80 + next.name.size() + all->name.size());
    note += "Line ";
    note += std::to_string(next.line_number);
    note += ": another JOB statement (";
    note += in_message(next.name);
    note += "): its steps are read as part of job ";
    note += in_message(all->name);
    append(all->warnings, next.warnings);
    // SET values stay those of the job that set them: a later job's
    // statements count the assignments of the jobs before it as well.
    const std::size_t sets_before = all->set_assignments.size();
    JobCursor cursor(next);
    for (JobCursor::Item item; sets_before != 0 && cursor.next(item);) {
      if (item.dd) item.dd->sets_in_force += sets_before;
      else if (item.step) item.step->sets_in_force += sets_before;
    }
    append(all->set_assignments, next.set_assignments);
    for (auto&& [name, value] : next.set_statements) all->set_statements.set(name, std::move(value));
    append(all->steps, next.steps);
    // Each job's procedures, inline or loaded from its own JCLLIB, stay its
    // own (Procedure::stream_job): two jobs may define or find one name apart.
    append(all->procedures, next.procedures);
    append(all->conditionals, next.conditionals);
    append(all->includes, next.includes);
    append(all->comments, next.comments);
    all->exported_symbols.merge(next.exported_symbols);
    append(all->output_statements, next.output_statements);
    append(all->unresolved_output_refs, next.unresolved_output_refs);
    append(all->jes_statements, next.jes_statements);
    append(all->jes_typed_statements, next.jes_typed_statements);
    append(all->sql_detections, next.sql_detections);
  }
  return all;
}

}  // namespace corvane
