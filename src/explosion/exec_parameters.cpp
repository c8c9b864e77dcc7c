// EXEC keywords of a procedure call as z/OS passes them to the procedure's
// steps: a keyword naming a step changes that step, one naming none changes
// every step, but for PARM, which belongs to the first step alone.
#include "explosion/exec_parameters.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "corvane/base/text.hpp"

namespace corvane::detail {
namespace {

bool is_empty_value(const ParamValue& value) {
  if (const auto* s = as_text(value)) return s->empty();
  if (const auto* list = as_list(value)) return list->empty();
  return false;
}

bool is_parm(std::string_view keyword) { return keyword == "PARM" || keyword == "PARMDD"; }

// `keyword` coded on `step`: with a value it replaces the step's own or is
// added, and PARM and PARMDD push each other out; empty, it removes the
// step's own.
void code_on(Step& step, std::string_view keyword, const ParamValue& value) {
  if (is_empty_value(value)) {
    step.parameters.erase(keyword);
    return;
  }
  if (is_parm(keyword)) step.parameters.erase(keyword == "PARM" ? "PARMDD" : "PARM");
  step.parameters.set(keyword, value);
}

}  // namespace

bool is_exec_keyword(std::string_view upper_key) noexcept {
  static constexpr std::array<std::string_view, 17> kKeywords = {
      "ACCT",   "ADDRSPC", "CCSID",  "COND",     "DPRTY",   "DYNAMNBR", "MEMLIMIT", "PARM",  "PARMDD",
      "PERFORM", "RD",     "REGION", "REGIONX", "RLSTMOUT", "TIME",     "TVSAMCOM", "TVSMSG",
  };
  return std::find(kKeywords.begin(), kKeywords.end(), upper_key) != kKeywords.end();
}

void apply_call_exec_parameters(std::vector<StepItem>& expanded_steps, const Step& call, const Procedure& procedure,
                                std::string_view step_name_prefix, std::vector<std::string>* warnings) {
  // Most calls code symbols only: nothing to look for then.
  const auto passes = [&](const std::string& key) {
    const auto dot = key.find('.');
    return is_exec_keyword(std::string_view(key).substr(0, dot)) &&
           (dot != std::string::npos || !procedure.parameters.contains(key));
  };
  if (std::none_of(call.parameters.begin(), call.parameters.end(), [&](const auto& entry) { return passes(entry.first); })) {
    return;
  }
  const auto steps = iter_execution_steps(expanded_steps);
  for (const auto& [key, value] : call.parameters) {
    if (key.find('.') != std::string::npos || !passes(key)) continue;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      if (!is_parm(key) || i == 0) {
        code_on(*steps[i], key, value);
      } else {
        steps[i]->parameters.erase("PARM");
        steps[i]->parameters.erase("PARMDD");
      }
    }
  }
  for (const auto& [key, value] : call.parameters) {
    const auto dot = key.find('.');
    if (dot == std::string::npos || !passes(key)) continue;
    const std::string_view keyword = std::string_view(key).substr(0, dot);
    const std::string_view step_name = std::string_view(key).substr(dot + 1);
    const auto named = std::find_if(steps.begin(), steps.end(), [&](const auto& step) {
      const std::string_view name = step->name;
      return name.size() == step_name_prefix.size() + 1 + step_name.size() && name[step_name_prefix.size()] == '.' &&
             text::iequals(name.substr(0, step_name_prefix.size()), step_name_prefix) &&
             text::iequals(name.substr(step_name_prefix.size() + 1), step_name);
    });
    if (named != steps.end()) {
      code_on(**named, keyword, value);
    } else if (warnings) {
      warnings->push_back(fmt::format(
          "Line {}: EXEC parameter {} names no step of the procedure called by {}; it is not applied",
          call.line_number, text::excerpt(key), text::excerpt(step_name_prefix)));
    }
  }
}

}  // namespace corvane::detail
