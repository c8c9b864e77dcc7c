// corvane continuation handling: JCL records -> logical statements.
//
//   std::vector<std::string> records = {
//       "//A DD DSN=X,",
//       "//         DISP=SHR",
//       "//* note",
//   };
//   corvane::ContinuationLineHandler handler;
//   for (const auto& m : handler.merge_continuation_lines(records)) {
//     // {"//A DD DSN=X,DISP=SHR", 1}, then {"//* note", 3}
//     auto st = corvane::parse_statement(m.text, m.line_number);
//   }
//
// A record continues the statement when it follows a trailing comma or an
// open parenthesis or quote, or when its text stands after 2 to 14 blanks and
// is no operation word. Blank, comment and non-"//" records pass unchanged.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace corvane {

/// Track context for continuation line processing.
struct ContinuationContext {
  bool in_quotes = false;             ///< the scanned text ends inside an apostrophe-quoted string
  int paren_depth = 0;                ///< "(" minus ")" outside strings; may fall below 0
  int bracket_depth = 0;              ///< "[" minus "]" outside strings; may fall below 0
  std::optional<char32_t> last_char;  ///< last character handled singly; nothing until there is one
  bool is_complete = false;           ///< no open string and both depths 0, after a scan

  friend bool operator==(const ContinuationContext&, const ContinuationContext&) = default;
};

/// One logical statement (or a record passed through) and the 1-based number
/// of the record it starts with.
struct MergedStatement {
  std::string text;
  int line_number = 0;

  friend bool operator==(const MergedStatement&, const MergedStatement&) = default;
};

/// Merges continuation records into logical statements. Holds no state that a
/// merge reads or changes: one handler serves any number of texts.
class ContinuationLineHandler {
 public:
  /// A context with all defaults; no operation reads or changes it.
  ContinuationContext context;

  /// The 22 words a continuation record's first word must not be: the 20
  /// statement types, GOTO and SCHED.
  static const std::unordered_set<std::string>& JCL_KEYWORDS();
  /// True when `word`, upper-cased, is one of JCL_KEYWORDS (no copy is made).
  static bool is_jcl_keyword(std::string_view word) noexcept;

  /// True when `line` continues the statement `previous_line`; `ctx`, when
  /// given, is the scan state of `previous_line` and spares rescanning it.
  bool is_continuation_line(std::string_view line, std::string_view previous_line = {},
                            const ContinuationContext* ctx = nullptr) const;

  /// The logical statements of `lines` (records without line terminators) with
  /// the 1-based number of their first record; comment records met inside an
  /// open statement follow it. Every record lands in exactly one result. A
  /// record taken into a statement whose operand field so far ends without a
  /// comma (and with no quote or parenthesis open) is read as further
  /// operands: a comma is put before them, and "Line N: operands continue the
  /// statement of line M though its operand field does not end with a comma;
  /// read as further operands" goes to `warnings` when given.
  std::vector<MergedStatement> merge_continuation_lines(const std::vector<std::string_view>& lines,
                                                        std::vector<std::string>* warnings = nullptr) const;
  std::vector<MergedStatement> merge_continuation_lines(const std::vector<std::string>& lines,
                                                        std::vector<std::string>* warnings = nullptr) const;

  /// The scan state after `line`, continuing from `starting_ctx` when given
  /// (which is not changed).
  ContinuationContext _analyze_line_context(std::string_view line,
                                            const ContinuationContext* starting_ctx = nullptr) const;

  /// True when `previous_line`, right-trimmed, ends with a comma.
  bool _has_implicit_continuation(std::string_view previous_line) const;

  /// True when `previous_line` leaves a parenthesis or a quoted string open.
  bool _has_unclosed_context(std::string_view previous_line) const;

  /// The upper-cased first word after the first two characters, cut before
  /// its first "=" and "("; empty when there is none.
  std::string _get_first_keyword(std::string_view line) const;

  /// True when `line` starts with "//" directly followed by a non-blank name field.
  bool _looks_like_new_statement(std::string_view line) const;

  /// The operand text of a continuation record: without leading white space,
  /// the "//" and one leading comma; trailing white space stays.
  std::string_view _extract_continuation_content(std::string_view line) const;
};

}  // namespace corvane
