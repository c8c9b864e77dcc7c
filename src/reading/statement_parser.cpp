// Statement parsing: one merged JCL statement line -> Statement.
//
// This is the hot path of the library (every statement of a site's JCL goes
// through it), so the scans work on string_views and allocate only the strings
// a Statement keeps. No regular expressions.
#include "corvane/reading/statement_parser.hpp"

#include <optional>
#include <string>
#include <utility>

#include "corvane/base/errors.hpp"
#include "corvane/base/text.hpp"
#include "corvane/reading/operand_scanner.hpp"
#include "corvane/reading/plugins.hpp"
#include "base/byte_scan.hpp"
#include "reading/field_scan.hpp"
#include "reading/statement_kind.hpp"

namespace corvane {

namespace {

using detail::split_once_ws_fast;
using detail::trim;
using detail::view_of;

constexpr auto npos = std::string_view::npos;

// Case-insensitive membership test without building an upper-case copy.
bool is_type_word(std::string_view word) noexcept {
  return detail::is_operation_kind(detail::statement_kind_any_case(word));
}

// The first blank of `s`, whose first `from` bytes hold none. A word is
// mostly followed by a blank, which is then tested without a search.
inline std::size_t first_blank(std::string_view s, std::size_t from) noexcept {
  if (from < s.size() && s[from] == ' ') return from;
  return s.find(' ', from);
}


// The canonical spelling of each operation kind, in the order of StatementKind.
constexpr std::string_view kOperationWords[] = {
    "JOB",  "EXEC", "DD",   "PROC",  "PEND", "JCLLIB", "INCLUDE",  "SET",  "EXPORT",  "IF",
    "THEN", "ELSE", "ENDIF", "XMIT", "OUTPUT", "SCHEDULE", "NULL", "COMMAND", "CNTL", "ENDCNTL"};
static_assert([] {
  for (std::size_t k = 0; k < std::size(kOperationWords); ++k) {
    if (static_cast<std::size_t>(detail::statement_kind(kOperationWords[k])) != k) return false;
  }
  return std::size(kOperationWords) == static_cast<std::size_t>(detail::StatementKind::Endcntl) + 1;
}());

}  // namespace

const std::unordered_set<std::string>& statement_types() {
  static const std::unordered_set<std::string> types = {
      "JOB", "EXEC", "DD", "PROC", "PEND", "JCLLIB", "INCLUDE", "SET", "EXPORT", "IF",
      "THEN", "ELSE", "ENDIF", "XMIT", "OUTPUT", "SCHEDULE", "NULL", "COMMAND", "CNTL", "ENDCNTL"};
  return types;
}

bool is_statement_type(std::string_view w) noexcept { return detail::is_operation_kind(detail::statement_kind(w)); }

std::optional<Statement> parse_statement(std::string_view raw_line, int line_number) {
  // Every path returns `result`, so that the statement is built in the
  // caller's slot rather than moved there.
  std::optional<Statement> result;
  // A registry with no plugin answers nothing: one atomic load, no call.
  static PluginRegistry& registry = get_plugin_registry();
  if (!registry.empty()) {
    if (const auto plugin = registry.get_parser_for_line(raw_line)) {
      result = plugin->parse_statement(raw_line, line_number);
      return result;
    }
  }

  const std::string_view line = trim(raw_line);
  // The three prefixes tested by their bytes: every statement comes by here.
  const bool slash_slash = line.size() >= 2 && line[0] == '/' && line[1] == '/';
  if (line.empty() || (slash_slash && line.size() >= 3 && line[2] == '*')) return result;

  if (line.size() >= 2 && line[0] == '/' && line[1] == '*') {
    // "/*" alone or followed by white space is the delimiter statement.
    if (line.size() < 3 || text::space_len_at(line, 2) != 0) return result;
    const auto [name, rest] = split_once_ws_fast(line.substr(2));
    Statement& st = result.emplace();
    st.type = "JES";
    text::assign_text(st.name, name);
    st.parameters.set("_raw", std::string(rest));
    st.line_number = line_number;
    return result;
  }

  if (!slash_slash) {
    throw JCLSyntaxError("Invalid JCL statement (must start with //): " + text::excerpt(line), line_number);
  }

  std::string_view content = line.substr(2);
  const bool column3_word = !content.empty() && text::space_len_at(content, 0) == 0;
  if (!content.empty() && content.front() == ' ') {
    // A blank name field must be followed by an operation; anything else (an
    // unmerged continuation record) carries no statement.
    const auto first = split_once_ws_fast(content).first;
    if (!first.empty() && !is_type_word(first)) return result;
  }

  content = trim(content);
  if (content.empty()) {
    Statement& st = result.emplace();
    st.type = "NULL";
    st.line_number = line_number;
    return result;
  }

  std::string_view name_part;
  std::string_view rest;
  const auto [first_word, after_first] = split_once_ws_fast(content);
  // z/OS reads the name field from column 3, so a word there is the name when
  // an operation follows it, even a name spelled like an operation word
  // (//OUTPUT DD SYSOUT=*, //PROC EXEC PGM=X). A word standing alone, or before
  // operands, is still read as the operation of an unnamed statement (//PEND,
  // //EXEC PGM=X).
  // The kind of the word read as the operation is kept with the word, so
  // that it is not worked out a second time below.
  std::string_view known_word = column3_word ? split_once_ws_fast(after_first).first : std::string_view{};
  detail::StatementKind known_kind = detail::statement_kind_any_case(known_word);
  const bool named_like_operation = column3_word && detail::is_operation_kind(known_kind);
  const detail::StatementKind first_kind =
      named_like_operation ? detail::StatementKind::Other : detail::statement_kind_any_case(first_word);
  if (detail::is_operation_kind(first_kind)) {
    known_word = first_word;
    known_kind = first_kind;
    rest = content;
  } else if (const auto blank = first_blank(content, first_word.data() == content.data() ? first_word.size() : 0);
             blank != npos) {
    name_part = view_of(content, 0, blank);
    rest = trim(view_of(content, blank + 1));
  } else {
    name_part = content;
  }

  // The statement is built where it is returned, its texts in place.
  Statement& st = result.emplace();
  std::string_view parameters_part;
  std::string_view type_word;
  // The word read as the operation holds no white space: when it starts the
  // rest, the rest's first blank is not inside it.
  const auto blank = first_blank(rest, rest.data() == known_word.data() ? known_word.size() : 0);
  if (blank == npos) {
    type_word = rest;
  } else if (blank == 3 && text::istarts_with(rest, "SET ")) {  // "SET " has its first blank at 3
    type_word = view_of(rest, 0, 3);
    parameters_part = trim(view_of(rest, 4));
  } else {
    type_word = view_of(rest, 0, blank);
    parameters_part = view_of(rest, blank + 1);
  }
  // An operation word is stored in its upper-case spelling, which is the
  // canonical name of its kind: copied from there rather than upper-cased.
  const bool known = type_word.data() == known_word.data() && type_word.size() == known_word.size();
  const detail::StatementKind kind = known ? known_kind : detail::statement_kind_any_case(type_word);
  const bool operation = detail::is_operation_kind(kind);
  if (operation) {
    text::assign_text(st.type, kOperationWords[static_cast<std::size_t>(kind)]);
  } else {
    st.type = text::upper_ascii(type_word);
  }
  text::assign_text(st.name, name_part);
  st.line_number = line_number;
  if (!operation) {
    st.parameters.set("_raw", std::string(parameters_part));
    st.parameters.set("_statement_type", std::exchange(st.type, "UNKNOWN"));
    return result;
  }
  if (!parameters_part.empty()) {
    // Errors count columns in the operand field: the line's are wanted.
    try {
      detail::parse_parameters_into(st.parameters, parameters_part, line_number, &st.warnings);
    } catch (const JCLSyntaxError& e) {
      detail::rethrow_in(e, raw_line, parameters_part);
    }
  }
  return result;
}

}  // namespace corvane
