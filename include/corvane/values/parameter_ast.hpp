// corvane parameter structures: operand splitting and structured DCB/SPACE values.
//
//   corvane::ParameterParser parser;
//   auto parts = parser._split_parameters("DISP=(NEW,CATLG),UNIT=SYSDA");
//   // {"DISP=(NEW,CATLG)", "UNIT=SYSDA"}
//
//   corvane::DCBParameter dcb = parser.parse_dcb("(RECFM=FB,LRECL=80,BLKSIZE=800)", 12);
//   if (auto lrecl = dcb.lrecl()) std::cout << lrecl->to_string();   // 80
//   for (const auto& problem : dcb.validate()) std::cout << problem << '\n';
//
//   corvane::SPACEParameter space = parser.parse_space("(CYL,(10,5),RLSE)");
//   bool release = space.rlse();                                      // true
#pragma once

#include <compare>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvane/base/ordered_map.hpp"

namespace corvane {

/// An exact integer of any size, held as its canonical decimal text (an
/// optional minus sign, then digits without leading zeros; "0" for zero).
class BigInt {
 public:
  /// Zero.
  BigInt() = default;
  /// The value of `value`.
  BigInt(long long value);  // NOLINT(google-explicit-constructor): lets `n < 1` read naturally

  /// The integer written by an optional sign and the ASCII digits 0-9 (leading
  /// zeros allowed), or nothing when `text` is not of that form.
  static std::optional<BigInt> from_decimal(std::string_view text);

  /// The canonical decimal text.
  const std::string& to_string() const noexcept { return text_; }
  /// The value when it fits a 64-bit signed integer, else nothing.
  std::optional<std::int64_t> to_int64() const;
  bool is_zero() const noexcept { return text_ == "0"; }
  bool is_negative() const noexcept { return text_.front() == '-'; }

  friend bool operator==(const BigInt&, const BigInt&) = default;
  /// Numeric order.
  friend std::strong_ordering operator<=>(const BigInt& a, const BigInt& b) noexcept;

 private:
  std::string text_ = "0";
};

/// Writes the canonical decimal text.
std::ostream& operator<<(std::ostream& os, const BigInt& value);

/// One value of a DCB or SPACE subparameter mapping: the text as written, or
/// a flag (the parser stores `true` for each SPACE option such as RLSE).
using SubparameterValue = std::variant<std::string, bool>;

/// Subparameters in the order of their first insertion.
using Subparameters = OrderedMap<SubparameterValue>;

/// Base record of a parsed parameter value. Two records are equal when they
/// are of the same dynamic class and all their fields are equal (mappings by
/// content, whatever the order of their keys).
class ParameterNode {
 public:
  /// A record of `raw_value`, the parameter text, from source line `line_number`.
  explicit ParameterNode(std::string raw_value, int line_number = 0);
  virtual ~ParameterNode() = default;
  ParameterNode(const ParameterNode&) = default;
  ParameterNode(ParameterNode&&) = default;
  ParameterNode& operator=(const ParameterNode&) = default;
  ParameterNode& operator=(ParameterNode&&) = default;

  std::string raw_value;  ///< the parameter text handed to the parser
  int line_number = 0;    ///< source line of the statement; 0 when unknown

  /// True when `a` and `b` are of the same class and their fields are equal.
  friend bool operator==(const ParameterNode& a, const ParameterNode& b);

 protected:
  /// Field-wise equality; `other` is known to be of this object's class.
  virtual bool same_fields(const ParameterNode& other) const;
};

/// A keyword parameter whose value is a list of subparameters, as in
/// KEY=(SUB1=val1,SUB2=val2).
class NestedParameter : public ParameterNode {
 public:
  /// A record with the fields in their documented order.
  explicit NestedParameter(std::string raw_value, int line_number = 0, std::string key = {},
                           Subparameters subparameters = {});

  std::string key;             ///< the keyword, "DCB" or "SPACE" when parsed
  Subparameters subparameters;  ///< the subparameters; each record owns its own

 protected:
  bool same_fields(const ParameterNode& other) const override;
};

/// The structured DCB parameter. The accessors read `subparameters` afresh on
/// every call, so later changes to the mapping are seen.
class DCBParameter : public NestedParameter {
 public:
  using NestedParameter::NestedParameter;

  /// The text under "RECFM"; nothing when absent or not a text.
  std::optional<std::string> recfm() const;
  /// The text under "LRECL" when it is made only of the digits 0-9, else nothing.
  std::optional<BigInt> lrecl() const;
  /// The text under "BLKSIZE" when it is made only of the digits 0-9, else nothing.
  std::optional<BigInt> blksize() const;
  /// The text under "BUFNO" when it is made only of the digits 0-9, else nothing.
  std::optional<BigInt> bufno() const;
  /// The text under "DSORG"; nothing when absent or not a text.
  std::optional<std::string> dsorg() const;

  /// The DCB problems in the order record format, record length, block size
  /// range, fixed-length block multiple, dataset organisation; empty when none.
  /// Values that an accessor reads as nothing are never reported.
  [[nodiscard]]
  std::vector<std::string> validate() const;
};

/// The structured SPACE parameter: unit under "_unit", quantities under
/// "_primary", "_secondary" and "_directory", options under their names.
class SPACEParameter : public NestedParameter {
 public:
  using NestedParameter::NestedParameter;

  /// The text under "_unit"; nothing when absent or not a text.
  std::optional<std::string> unit() const;
  /// The signed decimal integer under "_primary" (white space around it, one
  /// sign and single underscores between digits allowed), else nothing.
  std::optional<BigInt> primary() const;
  /// The signed decimal integer under "_secondary", else nothing.
  std::optional<BigInt> secondary() const;
  /// The signed decimal integer under "_directory", else nothing.
  std::optional<BigInt> directory() const;
  /// True when "RLSE" holds true or a non-empty text; false when absent.
  bool rlse() const;
  /// True when "CONTIG" holds true or a non-empty text; false when absent.
  bool contig() const;
  /// True when "ROUND" holds true or a non-empty text; false when absent.
  bool round() const;

  /// The SPACE problems in the order unit, primary, secondary, directory;
  /// empty when none. Options are not examined.
  [[nodiscard]]
  std::vector<std::string> validate() const;
};

/// Splits JCL operand text and builds structured parameter values. Holds no
/// state: one instance serves every caller.
class ParameterParser {
 public:
  /// The parts of `param_string` cut at the commas outside apostrophes and
  /// parentheses, each trimmed of white space; quotes, doubled apostrophes and
  /// inner parentheses stay as written. Empty parts keep their place except at
  /// the end. Never fails: an unbalanced quote or parenthesis only moves the cuts.
  std::vector<std::string> _split_parameters(std::string_view param_string) const;

  /// The DCB record of `dcb_string` (with or without its parentheses): each
  /// KEY=value part under its trimmed, upper-cased key, the value trimmed as
  /// written; parts without "=" are passed over. Checks and rejects nothing.
  [[nodiscard]]
  DCBParameter parse_dcb(std::string_view dcb_string, int line_number = 0) const;

  /// The SPACE record of `space_string` (with or without its parentheses):
  /// unit, quantities as trimmed texts, and each further part upper-cased with
  /// the value true. Checks and rejects nothing.
  [[nodiscard]]
  SPACEParameter parse_space(std::string_view space_string, int line_number = 0) const;
};

}  // namespace corvane
