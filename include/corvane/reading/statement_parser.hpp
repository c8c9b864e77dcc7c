// corvane statement parser: one merged JCL statement line -> Statement.
//
//   std::vector<std::string> warnings;
//   auto st = corvane::parse_statement("//STEP1 EXEC PGM=IEFBR14,PARM='A,B'", 12);
//   // st->type == "EXEC", st->name == "STEP1",
//   // st->parameters: PGM -> "IEFBR14", PARM -> "A,B"
//   auto none = corvane::parse_statement("//* a comment");          // nothing
//   auto params = corvane::_parse_parameters("DISP=(,CATLG),UNIT=SYSDA", 3, &warnings);
//   // DISP -> {"", "CATLG"}, UNIT -> "SYSDA"
//   if (corvane::_has_include_statement(text)) {
//     auto libs = corvane::_extract_jcllib_order(text);             // {"MY.PROCLIB", ...}
//   }
//
// Continuation records must be merged first (continuation_handler.hpp). The
// statement-plugin registry (plugins.hpp) is asked about every line before
// these rules run.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "corvane/model/model.hpp"

namespace corvane {

/// The 20 operation words a statement may carry (JOB, EXEC, DD, ... ENDCNTL), upper-case.
const std::unordered_set<std::string>& statement_types();

/// True when `upper_word` (already upper-cased) is one of the 20 operation words.
bool is_statement_type(std::string_view upper_word) noexcept;

/// The statement of one merged line, or nothing for a blank line, a comment,
/// a "/*" delimiter or a line whose blank name field is followed by no
/// operation word. A word in column 3 is the name when an operation word
/// follows it, even one spelled like an operation (//OUTPUT DD SYSOUT=*); an
/// operation word there with no operation after it is the operation of an
/// unnamed statement (//PEND, //EXEC PGM=X). Operands in parentheses or
/// apostrophes are positional. A line a registered plugin claims gets that
/// plugin's result. Messages quote at most 200 characters of the offending
/// text, with characters that are not printable escaped.
/// Throws JCLSyntaxError when the trimmed line starts with neither "//" nor
/// "/*", and passes on the JCLSyntaxError of unbalanced operands.
[[nodiscard]]
std::optional<Statement> parse_statement(std::string_view line, int line_number = 0);

/// Most duplicate-parameter warnings one operand field adds; the rest are
/// counted in one closing warning.
inline constexpr std::size_t MAX_DUPLICATE_PARAMETER_WARNINGS = 20;

/// The parameter dictionary of an operand field: keyword operands under their
/// upper-cased keyword (parenthesised values become lists), positional ones
/// under POSITIONAL_PARAM_PREFIX + index, "*" and "DATA" as flags. A repeated
/// keyword keeps its later value and, when `warnings` is given, adds a warning;
/// past MAX_DUPLICATE_PARAMETER_WARNINGS of them, one warning "Line N: K more
/// duplicate parameter(s) overwritten" stands for the rest.
/// Throws JCLSyntaxError (with a 1-based column) for unbalanced quotes or parentheses.
ParamDict _parse_parameters(std::string_view param_string, int line_number = 0,
                            std::vector<std::string>* warnings = nullptr);

/// Returns when the apostrophes and parentheses of `param_string` balance;
/// throws JCLSyntaxError with the message, `line_number` and the 1-based column
/// (in characters of `param_string`) of the offending character otherwise.
void _check_param_balance(std::string_view param_string, int line_number);

namespace detail {
/// The characters that make an "=" right after them part of a relational
/// operator (¬=, ^=, ~=, !=, <=, >=) rather than a keyword's "=".
inline constexpr std::u32string_view OPERATOR_PREFIXES = U"\u00AC^~!<>";
}  // namespace detail

/// Character index of the "=" that ends an operand's keyword: the first "="
/// that starts `part` or follows a character outside `operator_prefixes`; or
/// nothing. Quotes and parentheses play no part in the search.
std::optional<std::size_t> _find_keyword_eq(std::string_view part,
                                            std::u32string_view operator_prefixes = detail::OPERATOR_PREFIXES);

/// The items of the text between a keyword value's parentheses, cut at the
/// top-level commas, trimmed and unquoted; trailing empty items are dropped.
std::vector<std::string> _parse_list_parameter(std::string_view list_content);

/// True when `content` holds an INCLUDE statement (any label form, any case).
bool _has_include_statement(std::string_view content);

/// The library names of every JCLLIB ORDER= statement of `content`, in text
/// order. A parenthesised list left open on its record goes on over the
/// continuation records after it (comment records between them are passed
/// over); on those, and on a list without parentheses, a record's operand
/// text ends at its first blank.
std::vector<std::string> _extract_jcllib_order(std::string_view content);

}  // namespace corvane
