// A step's DDs, its EXEC PARM and the dataset events of its DDs, for the profiles.
#include "program_profiles/step_helpers.hpp"

#include <fmt/format.h>

#include <utility>

#include "corvane/base/text.hpp"
#include "corvane/base/utils.hpp"
#include "program_profiles/summaries.hpp"

namespace corvane::profiles {

std::string_view dd_dataset_name(const Step& step, std::string_view ddname) {
  const auto dd = step.get_dd(ddname);
  if (!dd || !dd->dataset_name) return {};
  return *dd->dataset_name;
}

std::string_view dd_inline_data(const Step& step, std::string_view ddname) {
  const auto dd = step.get_dd(ddname);
  if (!dd || !dd->inline_data) return {};
  return *dd->inline_data;
}

std::string program_or(const Step& step, std::string_view fallback) {
  if (step.program && !step.program->empty()) return *step.program;
  return std::string(fallback);
}

const ParamValue* exec_parm(const Step& step) { return step.parameters.find("PARM"); }

std::string parm_text(const Step& step, std::string_view list_separator) {
  const ParamValue* parm = exec_parm(step);
  if (!parm) return {};
  if (const auto* list = as_list(*parm)) return join(*list, list_separator);
  if (const auto* text = as_text(*parm)) return *text;
  return {};
}
DatasetEvent control_statement_event(const Step& step, std::string action, std::string disp_status,
                                     std::string disp_normal) {
  return DatasetEvent{.step_name = step.name,
                      .dd_name = "SYSIN",
                      .action = std::move(action),
                      .disp_status = std::move(disp_status),
                      .disp_normal = std::move(disp_normal),
                      .line_number = step.line_number};
}

std::string dd_description(const Step& step, std::string_view ddname) {
  const auto dd = step.get_dd(ddname);
  if (!dd) return fmt::format("no {} DD", ddname);
  if (dd->dataset_name && !dd->dataset_name->empty()) return *dd->dataset_name;
  for (const std::string_view key : {"PATH", "SYSOUT"}) {
    const ParamValue* value = dd->parameters.find(key);
    if (!value) continue;
    if (const auto* list = as_list(*value)) return fmt::format("{}=({})", key, join(*list, ","));
    if (const auto* text = as_text(*value)) return fmt::format("{}={}", key, *text);
  }
  for (const auto& [key, value] : dd->parameters) {
    const auto* text = as_text(value);
    if (is_positional_key(key) && text && text::iequals(*text, "DUMMY")) return "DUMMY";
  }
  if (dd->inline_data) return "in-stream data";
  return fmt::format("{} DD without a dataset", ddname);
}

std::optional<DatasetEvent> read_event(const Step& step, std::string_view ddname) {
  const auto dd = step.get_dd(ddname);
  if (!dd || !dd->dataset_name || dd->dataset_name->empty()) return std::nullopt;
  std::string status = _parse_disp_tokens(dd->disposition).status;
  if (status.empty()) status = "SHR";
  return DatasetEvent{.step_name = step.name,
                      .dd_name = std::string(ddname),
                      .action = "OPEN_SHARED",
                      .disp_status = std::move(status),
                      .line_number = dd->line_number};
}

std::optional<DatasetEvent> write_event(const Step& step, std::string_view ddname) {
  const auto dd = step.get_dd(ddname);
  if (!dd || !dd->dataset_name || dd->dataset_name->empty()) return std::nullopt;
  // An omitted status is NEW, as z/OS takes it; OLD, SHR and MOD write into a
  // dataset that already exists.
  std::string status = _parse_disp_tokens(dd->disposition).status;
  if (status.empty()) status = "NEW";
  std::string action(_action_from_disp(status));
  return DatasetEvent{.step_name = step.name,
                      .dd_name = std::string(ddname),
                      .action = std::move(action),
                      .disp_status = std::move(status),
                      .line_number = dd->line_number};
}

std::vector<DatasetEvent> copy_flow_events(const Step& step, std::vector<std::string>* notes) {
  std::vector<DatasetEvent> events;
  for (const auto& [ddname, verb, event] : {std::tuple{"SYSUT1", "reads ", read_event(step, "SYSUT1")},
                                            std::tuple{"SYSUT2", "writes ", write_event(step, "SYSUT2")}}) {
    if (event) events.push_back(*event);
    if (notes && step.get_dd(ddname)) notes->push_back(verb + dd_description(step, ddname));
  }
  return events;
}

}  // namespace corvane::profiles
