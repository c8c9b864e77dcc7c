// In-stream data as the program reads it.
#include "corvane/symbols/in_stream.hpp"

#include <utility>

#include "corvane/base/text.hpp"

namespace corvane {

std::string in_stream_text(const DDStatement& dd) {
  if (!dd.inline_data) return {};
  // A parse decoded the text where it started; a DD built by hand is read as
  // its bytes are.
  const std::string& text = *dd.inline_data;
  if (!dd.in_stream_symbols || text.find('&') == std::string::npos) return text;
  // The text's own allowance: a reference repeated many times cannot multiply its size past it.
  SubstitutionBudget budget;
  return substitute_symbols(text, *dd.in_stream_symbols,
                            {.allow_undefined = true, .collapse_double_amp = false, .budget = &budget});
}

std::shared_ptr<const SymbolScope> in_stream_scope(const ParamValue& symbols,
                                                   const OrderedMap<std::string>& jcl_symbols,
                                                   const std::set<std::string>& exported,
                                                   std::shared_ptr<SystemSymbolProvider> system_provider) {
  std::string kind;
  if (const auto* value = as_text(symbols)) kind = text::upper_ascii(text::strip(*value));
  if (const auto* list = as_list(symbols); list && !list->empty()) kind = text::upper_ascii(text::strip(list->front()));
  const bool system = kind == "EXECSYS" || kind == "CNVTSYS";
  if (!system && kind != "JCLONLY") return nullptr;
  auto scope = std::make_shared<SymbolScope>();
  const bool all = exported.contains("*");
  for (const auto& [name, value] : jcl_symbols) {
    if (all || exported.contains(name)) scope->set_symbols.set(name, value);
  }
  if (system) scope->system_provider = std::move(system_provider);
  return scope;
}

}  // namespace corvane
