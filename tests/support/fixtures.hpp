// Test helpers that several test files share: a Statement built by hand, and a
// system-symbol provider that answers from a table and records every question.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/model/model.hpp"
#include "corvane/base/ordered_map.hpp"
#include "corvane/symbols/system_symbols.hpp"

namespace corvane::testing {

/// A statement with these fields and no warnings, as the statement parser
/// builds one.
inline Statement make_statement(std::string type, std::string name, ParamDict parameters = {},
                                int line_number = 0) {
  Statement st;
  st.type = std::move(type);
  st.name = std::move(name);
  st.parameters = std::move(parameters);
  st.line_number = line_number;
  return st;
}

/// Answers from a fixed table and remembers every name it was asked, in order.
class RecordingProvider : public SystemSymbolProvider {
 public:
  explicit RecordingProvider(OrderedMap<std::string> values = {}) : values_(std::move(values)) {}
  std::optional<std::string> get_symbol(std::string_view name) const override {
    asked.emplace_back(name);
    if (const auto* v = values_.find(name)) return *v;
    return std::nullopt;
  }
  mutable std::vector<std::string> asked;

 private:
  OrderedMap<std::string> values_;
};

}  // namespace corvane::testing
