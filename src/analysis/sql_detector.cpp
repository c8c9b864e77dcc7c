// SQL detection: a keyword scanner over in-stream data lines.
#include "corvane/analysis/sql_detector.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>

#include "base/byte_scan.hpp"
#include "corvane/base/text.hpp"
#include "corvane/base/utils.hpp"

namespace corvane {
namespace {

struct Keyword {
  std::string_view word;
  std::string_view category;
};

// In the order the keywords are tried; no keyword is a prefix of another
// ("REBIND" is not "BIND" + something at the start), so the order does not
// change what matches.
constexpr std::array<Keyword, 17> SQL_STATEMENT_PATTERNS{{
    {"SELECT", "DML"},      {"INSERT", "DML"},   {"UPDATE", "DML"},   {"DELETE", "DML"},
    {"MERGE", "DML"},       {"CREATE", "DDL"},   {"ALTER", "DDL"},    {"DROP", "DDL"},
    {"TRUNCATE", "DDL"},    {"RENAME", "DDL"},   {"COMMENT", "DDL"},  {"GRANT", "DCL"},
    {"REVOKE", "DCL"},      {"BIND", "UTILITY"}, {"REBIND", "UTILITY"}, {"EXPLAIN", "UTILITY"},
    {"EXEC SQL", "EMBEDDED"},
}};

// The keywords' first letters, one bit per letter A-Z: most data lines begin
// with none of them and are passed over without trying the table.
constexpr std::uint32_t KEYWORD_FIRST_LETTERS = [] {
  std::uint32_t letters = 0;
  for (const Keyword& kw : SQL_STATEMENT_PATTERNS) letters |= 1U << (kw.word[0] - 'A');
  return letters;
}();

constexpr bool may_begin_keyword(char c) noexcept {
  const char u = text::upper_ascii(c);
  return u >= 'A' && u <= 'Z' && ((KEYWORD_FIRST_LETTERS >> (u - 'A')) & 1U) != 0;
}

// The keyword that begins `line` (already stripped), followed by a word
// boundary, or nullptr. Matching is ASCII case-insensitive, so a matched
// keyword upper-cased is always the table's own text.
const Keyword* keyword_at_start(std::string_view line) noexcept {
  for (const Keyword& kw : SQL_STATEMENT_PATTERNS) {
    if (text::upper_ascii(line[0]) != kw.word[0]) continue;  // the one test most keywords fail
    if (line.size() < kw.word.size() || !text::iequals(line.substr(0, kw.word.size()), kw.word)) continue;
    if (line.size() == kw.word.size() || !text::is_word_char_at(line, kw.word.size())) return &kw;
  }
  return nullptr;
}

}  // namespace

std::set<std::string> SQLDetectionResult::sql_categories() const {
  std::set<std::string> out;
  for (const auto& s : sql_statements) out.insert(s.category);
  return out;
}

namespace {

template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& programs, std::string_view program_name) noexcept {
  if (program_name.empty()) return false;
  return std::any_of(programs.begin(), programs.end(),
                     [&](std::string_view p) { return text::iequals(program_name, p); });
}

// The TSO terminal monitor program in batch: its SYSTSIN holds TSO commands.
constexpr std::array<std::string_view, 3> TSO_BATCH_PROGRAMS{"IKJEFT01", "IKJEFT1A", "IKJEFT1B"};

// TSO reads columns 1-72 of a record; 73-80 hold a sequence number or nothing.
constexpr std::size_t TSO_RECORD_COLUMNS = 72;

// The indexes [begin, end) of the step's DD named `name` (compared upper-cased)
// and the unnamed DDs that continue its concatenation; begin == end when the
// step has none.
std::pair<std::size_t, std::size_t> concatenation(const Step& step, std::string_view name) {
  const auto& dds = step.dd_statements;
  std::size_t begin = 0;
  while (begin < dds.size() && !(dds[begin] && text::iequals(dds[begin]->name, name))) ++begin;
  if (begin == dds.size()) return {begin, begin};
  std::size_t end = begin + 1;
  while (end < dds.size() && dds[end] && dds[end]->name.empty()) ++end;
  return {begin, end};
}

// DD DUMMY or DSN=NULLFILE: a DD that reads as an empty input.
bool is_dummy(const DDStatement& dd) {
  if (dd.dataset_name && text::iequals(*dd.dataset_name, "NULLFILE")) return true;
  for (const auto& [key, value] : dd.parameters) {
    const std::string* t = as_text(value);
    if (t && is_positional_key(key) && text::iequals(*t, "DUMMY")) return true;
  }
  return false;
}

// What the TSO input of a batch step runs, read command by command: only a
// DSN session's subcommands can be SQL (BIND, REBIND), and only the program
// its RUN starts reads the step's other data as SQL. A TSO command of the
// same spelling (DELETE 'dsn', EDIT's INSERT) is not SQL, nor is a BIND
// option on a continuation record.
class TsoInput {
 public:
  explicit TsoInput(const Step& step) : step_(step), input_(step.dd_statements.size()) {
    if (const ParamValue* parm = step.parameters.find("PARM")) {
      if (const std::string* command = as_text(*parm)) read(*command, std::nullopt);
    }
    const auto [begin, end] = concatenation(step, "SYSTSIN");
    // Without SYSTSIN the commands come from where the job does not show.
    known_ = begin != end;
    for (std::size_t i = begin; i < end; ++i) read_dd(i, true);
    // A DDNAME= member may name a DD that stands after others.
    std::stable_sort(found_.begin(), found_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }

  /// True when the step's input starts DSN, or is not all in the job.
  bool runs_db2() const noexcept { return !known_ || runs_dsn_; }
  /// True when the step's other data may be read as SQL: by the program that
  /// DSN runs, or by whatever an input the job does not show runs.
  bool others_may_hold_sql() const noexcept { return !known_ || dsn_runs_program_; }
  /// True for a DD that TSO reads as its commands.
  bool is_input(std::size_t dd) const noexcept { return input_[dd]; }
  /// Moves the SQL that the commands read from DD `dd` run to `out`, in order.
  void take_found(std::size_t dd, std::vector<SQLStatement>& out) {
    for (; next_found_ < found_.size() && found_[next_found_].first <= dd; ++next_found_) {
      if (found_[next_found_].first == dd) out.push_back(std::move(found_[next_found_].second));
    }
  }

 private:
  void read_dd(std::size_t i, bool follow_ddname) {
    const DDStatement* dd = step_.dd_statements[i].get();
    if (!dd) return;
    input_[i] = true;
    if (dd->inline_data) return read(*dd->inline_data, i);
    // A DD * or DD DATA that no record follows holds no data, which is known.
    if (dd->parameters.find("*") || dd->parameters.find("DATA")) return;
    if (const ParamValue* target = dd->parameters.find("DDNAME"); target && follow_ddname) {
      // The data stands under the DD named there; none of that name reads as DUMMY.
      const std::string* name = as_text(*target);
      const auto [begin, end] = name ? concatenation(step_, *name) : std::pair<std::size_t, std::size_t>{};
      for (std::size_t j = begin; j < end; ++j) read_dd(j, false);
      return;
    }
    if (!is_dummy(*dd)) known_ = false;
  }

  void read(std::string_view data, std::optional<std::size_t> dd) {
    for (std::size_t pos = 0; pos <= data.size();) {
      const auto [end, brk] = text::find_line_break(data, pos);
      std::string_view record = data.substr(pos, end - pos);
      pos = end + (brk ? brk : 1);
      if (record.size() > TSO_RECORD_COLUMNS) record = record.substr(0, TSO_RECORD_COLUMNS);
      read_record(record, dd);
    }
  }

  void read_record(std::string_view record, std::optional<std::size_t> dd) {
    if (in_comment_) {
      const std::size_t close = record.find("*/");
      if (close == std::string_view::npos) return;
      record.remove_prefix(close + 2);
      in_comment_ = false;
    }
    if (const std::size_t open = record.find("/*"); open != std::string_view::npos) {
      in_comment_ = record.find("*/", open + 2) == std::string_view::npos;
      record = record.substr(0, open);
    }
    const std::string_view content = text::strip(record);
    const bool continues = continued_;
    continued_ = !content.empty() && (content.back() == '-' || content.back() == '+');
    if (continues || content.empty()) return;
    const std::string_view word = content.substr(0, content.find_first_of(" \t("));
    if (!in_dsn_) {
      if (text::iequals(word, "DSN")) runs_dsn_ = in_dsn_ = true;
      return;
    }
    if (text::iequals(word, "END")) {
      in_dsn_ = false;
      return;
    }
    if (text::iequals(word, "RUN")) dsn_runs_program_ = true;
    if (!dd) return;
    for (auto& f : detect_sql_in_text(content)) {
      const std::string& dd_name = step_.dd_statements[*dd]->name;
      found_.emplace_back(*dd, SQLStatement{std::move(f.keyword), std::move(f.category), dd_name});
    }
  }

  const Step& step_;
  std::vector<bool> input_;
  std::vector<std::pair<std::size_t, SQLStatement>> found_;  // by the index of the DD read
  std::size_t next_found_ = 0;
  bool known_ = true;
  bool runs_dsn_ = false;
  bool dsn_runs_program_ = false;
  bool in_dsn_ = false;
  bool continued_ = false;
  bool in_comment_ = false;
};

// The program of the procedure step that the unqualified override DDs of a
// call feed, one per DD of the call (null where the procedure is not the
// job's or the step runs no program it names; none at all when no DD holds
// in-stream data): each joins the step that the
// latest qualified override before it names, else the procedure's first
// step, as the explosion places it.
std::vector<const std::string*> fed_programs(const Job& job, const Step& call) {
  std::vector<const std::string*> programs;
  const auto has_data = [](const auto& dd) { return dd && dd->inline_data && !dd->inline_data->empty(); };
  if (std::none_of(call.dd_statements.begin(), call.dd_statements.end(), has_data)) return programs;
  const auto procedure = job.get_procedure(*call.procedure, call.stream_job);
  if (!procedure) return programs;
  const auto steps = iter_execution_steps(procedure->steps);
  if (steps.empty()) return programs;
  programs.assign(call.dd_statements.size(), nullptr);
  std::unordered_map<std::string, const Step*> by_name;
  if (!call.dd_overrides.empty()) {
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
      if (*it) by_name[text::upper_ascii((*it)->name)] = it->get();
    }
  }
  // The qualified overrides by line, each with the step its key names.
  std::vector<std::pair<int, const Step*>> qualified;
  for (const auto& [key, dd] : call.dd_overrides) {
    if (!dd) continue;
    const auto named = by_name.find(text::upper_ascii(std::string_view(key).substr(0, key.find('.'))));
    qualified.emplace_back(dd->line_number, named == by_name.end() ? nullptr : named->second);
  }
  std::stable_sort(qualified.begin(), qualified.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  auto next = qualified.begin();
  const Step* fed = steps.front().get();
  for (std::size_t i = 0; i < call.dd_statements.size(); ++i) {
    if (!call.dd_statements[i]) continue;
    for (; next != qualified.end() && next->first < call.dd_statements[i]->line_number; ++next) fed = next->second;
    if (fed && fed->program) programs[i] = &*fed->program;
  }
  return programs;
}

// The detection of one step; `job` gives a procedure call the procedure that
// shows which program its override data feeds.
SQLDetectionResult detect(const Step& step, const Job* job) {
  SQLDetectionResult result{.step_name = step.name,
                            .program = step.program,
                            .is_db2_program = step.program && is_db2_program(*step.program),
                            .sql_statements = {}};
  if (step.program && is_one_of(NON_SQL_PROGRAMS, *step.program)) return result;
  std::optional<TsoInput> tso;
  if (step.program && is_one_of(TSO_BATCH_PROGRAMS, *step.program)) {
    tso.emplace(step);
    result.is_db2_program = tso->runs_db2();
  }
  std::vector<const std::string*> fed;
  if (job && step.is_procedure()) fed = fed_programs(*job, step);
  for (std::size_t i = 0; i < step.dd_statements.size(); ++i) {
    const DDStatement* dd = step.dd_statements[i].get();
    if (!dd) continue;
    if (tso && tso->is_input(i)) {
      tso->take_found(i, result.sql_statements);
      continue;
    }
    if (tso && !tso->others_may_hold_sql()) continue;
    if (i < fed.size() && fed[i] && is_one_of(NON_SQL_PROGRAMS, *fed[i])) continue;
    for (auto& f : detect_sql_in_dd(*dd)) {
      result.sql_statements.push_back({std::move(f.keyword), std::move(f.category), dd->name});
    }
  }
  return result;
}

}  // namespace

bool is_db2_program(std::string_view program_name) noexcept { return is_one_of(DB2_PROGRAMS, program_name); }

std::vector<SQLFinding> detect_sql_in_text(std::string_view text) {
  std::vector<SQLFinding> findings;
  std::size_t pos = 0;
  // One pass over the text, no list of lines: every line boundary is white
  // space, so skipping white space from a line's start passes blank lines too
  // and stops where the next non-blank line's stripped text begins.
  while ((pos = text::skip_space(text, pos)) < text.size()) {
    const auto [end, brk] = text::find_line_break(text, pos);
    // A "--" comment begins with no keyword letter either.
    if (may_begin_keyword(text[pos])) {
      if (const Keyword* kw = keyword_at_start(text::rstrip(text.substr(pos, end - pos)))) {
        findings.push_back({std::string(kw->word), std::string(kw->category)});
      }
    }
    pos = end + brk;
  }
  return findings;
}

std::vector<SQLFinding> detect_sql_in_dd(const DDStatement& dd) {
  if (!dd.inline_data || dd.inline_data->empty()) return {};
  return detect_sql_in_text(*dd.inline_data);
}

SQLDetectionResult detect_sql_in_step(const Step& step) { return detect(step, nullptr); }

std::vector<SQLDetectionResult> detect_sql_in_job(const Job& job) {
  std::vector<SQLDetectionResult> out;
  for (const auto& step : iter_execution_steps(job.steps)) {
    SQLDetectionResult result = detect(*step, &job);
    if (result.has_sql()) out.push_back(std::move(result));
  }
  return out;
}

}  // namespace corvane
