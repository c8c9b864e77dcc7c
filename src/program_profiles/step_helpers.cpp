// A step's DDs, its EXEC PARM and the dataset events of its DDs, for the profiles.
#include "program_profiles/step_helpers.hpp"

#include <fmt/format.h>

#include <utility>

#include "corvane/base/text.hpp"
#include "corvane/base/utils.hpp"
#include "corvane/symbols/in_stream.hpp"
#include "program_profiles/summaries.hpp"

namespace corvane::profiles {

// The view borrows the DD's own string, so it must not outlive the step. A missing DD, a missing
// name and an empty name all come back as an empty view, which callers test with empty().
std::string_view dd_dataset_name(const Step& step, std::string_view ddname) {
  const auto dd = step.get_dd(ddname);
  if (!dd || !dd->dataset_name) return {};
  return *dd->dataset_name;
}

// Makes one pass in which an empty result means the named DD has not been met yet. With DDs named
// SYSUT1, "", "", SYSUT2, asking for SYSUT1 gives the first three. The pointers are borrowed from
// the step, which must outlive them.
std::vector<const DDStatement*> concatenation(const Step& step, std::string_view ddname) {
  std::vector<const DDStatement*> members;
  for (const auto& dd : step.dd_statements) {
    // A null entry is passed over and does not end the concatenation.
    if (!dd) continue;
    if (members.empty()) {
      if (text::iequals(dd->name, ddname)) members.push_back(dd.get());
    } else if (dd->name.empty()) {
      members.push_back(dd.get());
    } else {
      // The next named DD ends the concatenation, even one that repeats the same name, so only the
      // first match and its followers are returned.
      break;
    }
  }
  return members;
}

std::string control_text(const Step& step, std::string_view ddname) {
  std::string out;
  bool first = true;
  for (const DDStatement* dd : concatenation(step, ddname)) {
    // A member without in-stream data, such as a dataset in the middle of the concatenation, adds
    // neither text nor a line end.
    if (!dd->inline_data) continue;
    // The flag is used rather than a test for empty output, so a first member whose text is empty
    // still gets its line end: "" and "A" join to "\nA".
    if (!first) out += '\n';
    first = false;
    out += in_stream_text(*dd);
  }
  return out;
}

std::string program_or(const Step& step, std::string_view fallback) {
  if (step.program && !step.program->empty()) return *step.program;
  return std::string(fallback);
}

const ParamValue* exec_parm(const Step& step) { return step.parameters.find("PARM"); }

// Items A and B with the separator "," give "A,B", without parentheses. A value that is neither a
// list nor a text gives "", the same as no PARM.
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
  return dd_description(*dd, ddname);
}

// The first thing found wins: dataset name, PATH, SYSOUT, DUMMY, then in-stream data. An empty
// dataset name counts as none and the search goes on.
std::string dd_description(const DDStatement& dd, std::string_view ddname) {
  if (dd.dataset_name && !dd.dataset_name->empty()) return *dd.dataset_name;
  for (const std::string_view key : {"PATH", "SYSOUT"}) {
    const ParamValue* value = dd.parameters.find(key);
    if (!value) continue;
    if (const auto* list = as_list(*value)) return fmt::format("{}=({})", key, join(*list, ","));
    // A value that is neither list nor text returns nothing here, so the next key is tried.
    if (const auto* text = as_text(*value)) return fmt::format("{}={}", key, *text);
  }
  for (const auto& [key, value] : dd.parameters) {
    const auto* text = as_text(value);
    // DUMMY counts only as a positional operand; a keyword parameter whose value happens to be
    // DUMMY is not taken for it.
    if (is_positional_key(key) && text && text::iequals(*text, "DUMMY")) return "DUMMY";
  }
  if (dd.inline_data) return "in-stream data";
  return fmt::format("{} DD without a dataset", ddname);
}

std::optional<DatasetEvent> read_event(const Step& step, std::string_view ddname) {
  const auto dd = step.get_dd(ddname);
  if (!dd) return std::nullopt;
  return read_event(step, *dd, ddname);
}

// The name is passed in because later members of a concatenation have none of their own; their
// events thus carry the name of the DD that heads it. The action stays OPEN_SHARED whatever the
// status, so a DD with status OLD keeps OLD only in disp_status.
std::optional<DatasetEvent> read_event(const Step& step, const DDStatement& dd, std::string_view ddname) {
  if (!dd.dataset_name || dd.dataset_name->empty()) return std::nullopt;
  std::string status = _parse_disp_tokens(dd.disposition).status;
  if (status.empty()) status = "SHR";
  return DatasetEvent{.step_name = step.name,
                      .dd_name = std::string(ddname),
                      .action = "OPEN_SHARED",
                      .disp_status = std::move(status),
                      .line_number = dd.line_number};
}

std::optional<DatasetEvent> write_event(const Step& step, std::string_view ddname) {
  const auto dd = step.get_dd(ddname);
  if (!dd || !dd->dataset_name || dd->dataset_name->empty()) return std::nullopt;
  // An omitted status is NEW, as z/OS takes it; OLD, SHR and MOD write into a
  // dataset that already exists.
  std::string status = _parse_disp_tokens(dd->disposition).status;
  if (status.empty()) status = "NEW";
  // The action is worked out and copied into its own string before the status is moved into the
  // event.
  std::string action(_action_from_disp(status));
  return DatasetEvent{.step_name = step.name,
                      .dd_name = std::string(ddname),
                      .action = std::move(action),
                      .disp_status = std::move(status),
                      .line_number = dd->line_number};
}

// Events and notes are not one to one: with in-stream data on SYSUT1 and a dataset on SYSUT2,
// there is one event but two notes. Reads come before the write.
std::vector<DatasetEvent> copy_flow_events(const Step& step, std::vector<std::string>* notes) {
  std::vector<DatasetEvent> events;
  // A concatenated input is read whole: every DD of it is read.
  for (const DDStatement* dd : concatenation(step, "SYSUT1")) {
    if (auto event = read_event(step, *dd, "SYSUT1")) events.push_back(std::move(*event));
    if (notes) notes->push_back("reads " + dd_description(*dd, "SYSUT1"));
  }
  if (auto event = write_event(step, "SYSUT2")) events.push_back(std::move(*event));
  // Without the test for the DD, a step lacking SYSUT2 would get the note "writes no SYSUT2 DD".
  if (notes && step.get_dd("SYSUT2")) notes->push_back("writes " + dd_description(step, "SYSUT2"));
  return events;
}

}  // namespace corvane::profiles
