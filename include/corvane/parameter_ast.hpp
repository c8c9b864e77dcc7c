// corvane parameter structures: operand splitting and structured DCB/SPACE values.
//
//   corvane::ParameterParser parser;
//   auto parts = parser._split_parameters("DISP=(NEW,CATLG),UNIT=SYSDA");
//   // {"DISP=(NEW,CATLG)", "UNIT=SYSDA"}
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

/// Splits JCL operand text and builds structured parameter values. Holds no
/// state: one instance serves every caller.
class ParameterParser {
 public:
  /// The parts of `param_string` cut at the commas outside apostrophes and
  /// parentheses, each trimmed of white space; quotes, doubled apostrophes and
  /// inner parentheses stay as written. Empty parts keep their place except at
  /// the end. Never fails: an unbalanced quote or parenthesis only moves the cuts.
  std::vector<std::string> _split_parameters(std::string_view param_string) const;
};

}  // namespace corvane
