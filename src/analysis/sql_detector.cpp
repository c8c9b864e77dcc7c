// SQL detection: a keyword scanner over in-stream data lines.
#include "corvane/analysis/sql_detector.hpp"

#include <algorithm>
#include <cstdint>

#include "base/byte_scan.hpp"
#include "corvane/base/text.hpp"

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

SQLDetectionResult detect_sql_in_step(const Step& step) {
  SQLDetectionResult result{.step_name = step.name,
                            .program = step.program,
                            .is_db2_program = step.program && is_db2_program(*step.program),
                            .sql_statements = {}};
  if (step.program && is_one_of(NON_SQL_PROGRAMS, *step.program)) return result;
  for (const auto& dd : step.dd_statements) {
    if (!dd) continue;
    for (auto& f : detect_sql_in_dd(*dd)) {
      result.sql_statements.push_back({std::move(f.keyword), std::move(f.category), dd->name});
    }
  }
  return result;
}

std::vector<SQLDetectionResult> detect_sql_in_job(const Job& job) {
  std::vector<SQLDetectionResult> out;
  for (const auto& step : iter_execution_steps(job.steps)) {
    SQLDetectionResult result = detect_sql_in_step(*step);
    if (result.has_sql()) out.push_back(std::move(result));
  }
  return out;
}

}  // namespace corvane
