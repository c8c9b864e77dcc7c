// corvane operand scanner: a statement's operand field -> parameter dictionary.
//
//   std::vector<std::string> warnings;
//   auto params = corvane::_parse_parameters("DISP=(,CATLG),UNIT=SYSDA", 3, &warnings);
//   // DISP -> {"", "CATLG"}, UNIT -> "SYSDA"
//   corvane::_check_param_balance("DSN=(A", 3);                     // throws JCLSyntaxError
//   auto items = corvane::_parse_list_parameter("A,'B,C',(D,E)");   // {"A", "B,C", "(D,E)"}
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/base/errors.hpp"
#include "corvane/model/model.hpp"

namespace corvane {

/// Most duplicate-parameter warnings one operand field adds; the rest are
/// counted in one closing warning.
inline constexpr std::size_t MAX_DUPLICATE_PARAMETER_WARNINGS = 20;

/// The parameter dictionary of an operand field: keyword operands under their
/// upper-cased keyword (parenthesised values become lists), positional ones
/// under POSITIONAL_PARAM_PREFIX + index, "*" and "DATA" as flags. A repeated
/// keyword keeps its later value and, when `warnings` is given, adds a warning;
/// past MAX_DUPLICATE_PARAMETER_WARNINGS of them, one warning "Line N: K more
/// duplicate parameter(s) overwritten" stands for the rest.
/// Throws JCLSyntaxError (with the 1-based column in `param_string`) for
/// unbalanced quotes or parentheses.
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

/// _parse_parameters into `parameters`, a statement's own empty dictionary,
/// so that it is neither moved nor destroyed empty.
void parse_parameters_into(ParamDict& parameters, std::string_view param_string, int line_number,
                           std::vector<std::string>* warnings);

/// Throws `e` again with its column counted in `line` rather than in `field`,
/// a view of `line`; as it is when it has no column.
[[noreturn]] void rethrow_in(const JCLSyntaxError& e, std::string_view line, std::string_view field);
}  // namespace detail

/// Character index of the "=" that ends an operand's keyword: the first "="
/// that starts `part` or follows a character outside `operator_prefixes`; or
/// nothing. Quotes and parentheses play no part in the search.
std::optional<std::size_t> _find_keyword_eq(std::string_view part,
                                            std::u32string_view operator_prefixes = detail::OPERATOR_PREFIXES);

/// The items of the text between a keyword value's parentheses, cut at the
/// top-level commas, trimmed and unquoted; trailing empty items are dropped.
std::vector<std::string> _parse_list_parameter(std::string_view list_content);

}  // namespace corvane
