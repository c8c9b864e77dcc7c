// corvane value validators: DISP values and dataset names checked into a ValidationResult.
//
//   auto disp = corvane::DISPValidator::validate("(NEW,PASS)");
//   // disp.is_valid == true, disp.warnings ==
//   //   {"DISP=(NEW,PASS) - consider using CATLG or KEEP for permanent datasets"}
//
//   auto dsn = corvane::DatasetNameValidator::validate("lib.pds(member)");
//   // dsn.is_valid == false, dsn.errors == {"Invalid GDG generation: (MEMBER)"}
//
//   auto tmp = corvane::DatasetNameValidator::validate("&&TEMP", /*allow_temporary=*/false);
//
// Validators need no instance, never throw for any text and log nothing.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

/// The findings of one validation: errors make the value invalid, warnings
/// are advice.
struct ValidationResult {
  bool is_valid = false;              ///< true exactly when the value is acceptable
  std::vector<std::string> errors;    ///< problems that make the value invalid
  std::vector<std::string> warnings;  ///< advice; never makes the value invalid

  /// A valid result with no errors and the given warnings.
  static ValidationResult valid(std::vector<std::string> warnings = {});
  /// An invalid result with the given errors (even an empty list) and warnings.
  static ValidationResult invalid(std::vector<std::string> errors, std::vector<std::string> warnings = {});
  /// A result that is valid exactly when `errors` is empty.
  static ValidationResult from_errors(std::vector<std::string> errors, std::vector<std::string> warnings = {});

  friend bool operator==(const ValidationResult&, const ValidationResult&) = default;
};

/// Validator of a DD statement's DISP value (status,normal,abnormal).
class DISPValidator {
 public:
  /// Accepted statuses, in ascending order.
  static constexpr std::array<std::string_view, 4> VALID_STATUS = {"MOD", "NEW", "OLD", "SHR"};
  /// Accepted normal-termination dispositions, in ascending order.
  static constexpr std::array<std::string_view, 5> VALID_NORMAL_TERM = {"CATLG", "DELETE", "KEEP", "PASS",
                                                                         "UNCATLG"};
  /// Accepted abnormal-termination dispositions, in ascending order (no PASS).
  static constexpr std::array<std::string_view, 4> VALID_ABNORMAL_TERM = {"CATLG", "DELETE", "KEEP", "UNCATLG"};

  /// The findings for `disp_value`, such as "NEW,CATLG,DELETE" or "(SHR)".
  /// Nothing or the empty text is valid; parts are trimmed and upper-cased,
  /// empty positions are never reported, parts after the third only warned of.
  [[nodiscard]]
  static ValidationResult validate(std::optional<std::string_view> disp_value);
};

/// Validator of a z/OS dataset name, understanding the "&&" temporary prefix
/// and a relative generation suffix such as (+1).
class DatasetNameValidator {
 public:
  /// The pattern a whole qualifier must match.
  static constexpr std::string_view QUALIFIER_PATTERN = "^[A-Z$#@][A-Z0-9$#@-]{0,7}$";
  /// The pattern a whole generation suffix must match (ASCII digits only).
  static constexpr std::string_view GDG_PATTERN = "^\\([+-]?\\d+\\)$";

  /// The findings for `dsn`, trimmed and upper-cased before it is examined;
  /// messages that quote the name quote it as passed. With `allow_temporary`
  /// false a name beginning with "&&" is refused; with `allow_gdg` false a
  /// well-formed generation suffix is refused. Nothing or "" is an error.
  [[nodiscard]]
  static ValidationResult validate(std::optional<std::string_view> dsn, bool allow_temporary = true,
                                   bool allow_gdg = true);
};

}  // namespace corvane
