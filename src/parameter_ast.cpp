// Operand splitting and the DCB and SPACE parameter values.
#include "corvane/parameter_ast.hpp"

#include "corvane/text.hpp"

namespace corvane {

std::vector<std::string> ParameterParser::_split_parameters(std::string_view param_string) const {
  std::vector<std::string> parts;
  // Only ASCII bytes steer the scan, so walking bytes is walking characters here.
  std::size_t start = 0;
  int paren_depth = 0;
  bool in_quotes = false;
  const std::size_t n = param_string.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = param_string[i];
    if (in_quotes) {
      if (c == '\'') {
        if (i + 1 < n && param_string[i + 1] == '\'') {
          ++i;  // a doubled apostrophe is one literal apostrophe of the string
        } else {
          in_quotes = false;
        }
      }
      continue;
    }
    switch (c) {
      case '\'': in_quotes = true; break;
      case '(': ++paren_depth; break;
      case ')': --paren_depth; break;
      case ',':
        if (paren_depth == 0) {
          parts.emplace_back(text::strip(param_string.substr(start, i - start)));
          start = i + 1;
        }
        break;
      default: break;
    }
  }
  parts.emplace_back(text::strip(param_string.substr(start)));
  while (!parts.empty() && parts.back().empty()) parts.pop_back();
  return parts;
}

}  // namespace corvane
